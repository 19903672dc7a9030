#pragma once

#include "FindQuery.h"

#include <QWidget>

class ElidedLabel;
class QCheckBox;
class QLabel;
class QLineEdit;
class QToolButton;

// The find bar under the text: the needle, match case and regular expression, buttons for the
// previous and next match, the number of matches and a note (a wrap, nothing found, a bad
// expression). Enter asks for the next match, Shift+Enter for the previous, Esc closes the bar.
// It holds no search of its own: the window runs the searches and tells it what to show.
// It fits whatever width the window has: the field, the options and the messages shrink (the texts
// elided, whole in their tool tips) rather than widen the window.
class FindBar : public QWidget {
    Q_OBJECT

public:
    explicit FindBar(QWidget* parent = nullptr);

    // The query as the bar holds it now.
    FindQuery Query() const;
    // Shows the bar with the focus in the needle, its text selected.
    void Open();

    // The number of matches, or how far counting has come ("" when there is nothing to count).
    void SetCount(const QString& text);
    // A note after a search; error marks it as a problem with the query.
    void SetNote(const QString& text, bool error = false);
    QString CountText() const;
    QString NoteText() const;

    QLineEdit* Needle() const { return needle_; }
    QCheckBox* MatchCase() const { return matchCase_; }
    QCheckBox* Regex() const { return regex_; }

signals:
    // The needle or an option changed.
    void QueryChanged();
    void NextRequested();
    void PreviousRequested();
    // Esc or the close button: the bar has been hidden.
    void Closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Close();

    QLineEdit* needle_;
    QCheckBox* matchCase_;
    QCheckBox* regex_;
    QToolButton* previous_;
    QToolButton* next_;
    ElidedLabel* count_;
    ElidedLabel* note_;
    QToolButton* close_;
};
