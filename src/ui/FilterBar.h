#pragma once

#include "FindQuery.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QToolButton;

// The filter bar under the find bar: the text, match case, regular expression, 除外 (keep the
// lines without a match) and ブックマークも表示 (the bookmarked lines shown among those kept),
// the number of lines kept and a note (a bad expression). Enter applies the filter, Esc closes
// the bar (the pane stays). It runs nothing itself: the window filters and tells it what to show.
class FilterBar : public QWidget {
    Q_OBJECT

public:
    explicit FilterBar(QWidget* parent = nullptr);

    // The query as the bar holds it now, and whether it keeps the lines without a match.
    FindQuery Query() const;
    bool Exclude() const;
    // Fills the fields (the last filter of the settings) without applying anything.
    void SetFilter(const FindQuery& query, bool exclude);
    // Whether the bookmarked lines are shown with the lines kept; setting it signals a change as
    // the user's click does.
    bool MarksAndMatches() const;
    void SetMarksAndMatches(bool on);
    // Shows the bar with the focus in the field, its text selected.
    void Open();

    // The number of lines kept, or "" when nothing is filtered.
    void SetCount(const QString& text);
    // A note on the filter; error marks it as a problem with the query.
    void SetNote(const QString& text, bool error = false);
    QString CountText() const;
    QString NoteText() const;

    QLineEdit* Field() const { return field_; }
    QCheckBox* MatchCase() const { return matchCase_; }
    QCheckBox* Regex() const { return regex_; }
    QCheckBox* ExcludeBox() const { return exclude_; }
    QCheckBox* MarksBox() const { return marks_; }

signals:
    // Enter in the field.
    void Applied();
    // Esc or the close button: the bar has been hidden.
    void Closed();
    // ブックマークも表示 was turned on or off: it applies at once, needing no search.
    void MarksAndMatchesToggled(bool on);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Close();

    QLineEdit* field_;
    QCheckBox* matchCase_;
    QCheckBox* regex_;
    QCheckBox* exclude_;
    QCheckBox* marks_;
    QLabel* count_;
    QLabel* note_;
    QToolButton* close_;
};
