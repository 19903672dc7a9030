#include "FindBar.h"
#include "HighlightDialog.h"
#include "HighlightRule.h"
#include "RulePreview.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>

#include <set>

namespace {

// Every control of dialog a user can reach, with the name a screen reader would read for it.
std::vector<std::pair<QWidget*, QString>> Controls(QWidget* dialog) {
    std::vector<std::pair<QWidget*, QString>> controls;
    for (QWidget* widget : dialog->findChildren<QWidget*>()) {
        const bool control = qobject_cast<QAbstractButton*>(widget) || qobject_cast<QLineEdit*>(widget) ||
                             qobject_cast<QComboBox*>(widget) || qobject_cast<QAbstractItemView*>(widget) ||
                             dynamic_cast<RulePreview*>(widget);
        // The parts Qt builds inside a control (a combo box's own line edit, a field's clear
        // button) are read with it.
        if (!control || widget->parentWidget() != widget->window()) continue;
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
        controls.emplace_back(widget, face ? face->text(QAccessible::Name) : QString());
    }
    return controls;
}

void ExpectNamedApart(QWidget* dialog) {
    const auto controls = Controls(dialog);
    ASSERT_FALSE(controls.empty());
    std::set<QString> names;
    for (const auto& [widget, name] : controls) {
        SCOPED_TRACE(widget->metaObject()->className());
        EXPECT_FALSE(name.trimmed().isEmpty()) << "a " << widget->metaObject()->className() << " has no name";
        // Two controls read alike ("色を選ぶ..." twice) cannot be told apart by ear.
        EXPECT_TRUE(names.insert(name).second) << "two controls are both named " << name.toStdString();
    }
}

}  // namespace

// The find bar and the rules dialog read as they show: each control is named, and no two alike.
TEST(AccessibleNames, EveryDialogControlIsNamedAndNamedApart) {
    FindBar bar;
    ExpectNamedApart(&bar);
    HighlightDialog dialog({BuiltInRules(), {}}, [](QWidget*, const QColor&) { return QColor(); });
    ExpectNamedApart(&dialog);
}
