#pragma once

#include <QColor>
#include <QFont>
#include <QWidget>


// The read-only text view of the window. It offers only the operations the window needs, so
// nothing outside reaches into the widget that draws the text. Offsets count a line break as two
// characters (CR LF), the unit the window's caret memory is kept in.
class MemoView : public QWidget {
    Q_OBJECT

public:
    enum class ScrollBars { None, Horizontal, Vertical, Both };

    explicit MemoView(QWidget* parent = nullptr);

    // The largest file, in bytes, whose text the view can hold.
    static qint64 MaxFileBytes() { return qint64(256) << 20; }

    // Replaces the whole content with text whose lines are separated by "\n". Returns false and
    // leaves the view untouched (scroll position included) when the text equals the one shown.
    bool SetText(const QString& text);
    // Empties the view.
    void Clear();
    // The text shown, lines separated by "\n".
    QString Text() const;

    // Length of the text with every line break counted as two characters.
    qint64 TextLength() const;
    // The number of the text's lines, less one when the last line is empty (0 for no text).
    qint64 LineCount() const;

    // Start of the selection (the caret when nothing is selected), in CR LF characters.
    qint64 SelStart() const;
    // An empty selection at offset (clamped to the text; inside a CR LF pair: that line's end).
    void SetCaret(qint64 offset);
    // Scrolls so that the caret is visible.
    void ScrollCaret();

    // Horizontal and Both turn wrapping off; None and Vertical wrap at the view's width.
    void SetScrollBars(ScrollBars mode);

    QFont Font() const;
    void SetFont(const QFont& font);
    // An invalid colour means the platform's text colour.
    QColor TextColor() const;
    void SetTextColor(const QColor& color);

    // Copies the selection to the clipboard as text.
    void CopySelection();
    // Selects the whole text.
    void SelectAll();
    // The selected text, lines separated by "\n".
    QString SelectedText() const;

signals:
    // Emitted after the view has handled a mouse button press, so the caret has already moved.
    void MousePressed();
    // Emitted after the view has handled a key release.
    void KeyReleased();

private:
    class Edit;
    Edit* edit_;
    QColor textColor_;
};
