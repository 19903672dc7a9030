#pragma once

#include <QWidget>

class QAbstractScrollArea;

// The small banner at the foot of a view that tells the follow of the end is paused and how many
// lines came since, as a chat window tells of new messages below. It keeps itself centred at the
// bottom edge of the view's text area, over the text, and hides nothing else; a click on it asks
// for the follow back.
class FollowBanner : public QWidget {
    Q_OBJECT

public:
    // A banner over view's text area, hidden until ShowText.
    explicit FollowBanner(QAbstractScrollArea* view);

    // Shows text in the banner (placed anew for its width). Hide() hides it.
    void ShowText(const QString& text);
    QString Text() const { return text_; }

signals:
    // The left button was released over the banner.
    void Clicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void Place();
    // The width that shows the whole text with its padding.
    int NaturalWidth() const;

    // The view's text area, which the banner lies over.
    QWidget* area_;
    QString text_;
};
