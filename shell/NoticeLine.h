#pragma once
// A line of text that keeps its place and height whatever it says: the text wraps into at most a
// set number of lines, the last ending in an ellipsis when more would be needed, and the whole text
// is its tip. The window around it never moves when its text changes, so a click aimed at what
// lies below it lands where the user aimed.
#include <QFrame>
#include <QStringList>

class TNoticeLine : public QFrame {
    Q_OBJECT
public:
    explicit TNoticeLine(int lines, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return m_text; }
    // On a light yellow ground with a border: the text asks for the user's attention. The height
    // is the same either way.
    void SetHighlighted(bool highlighted);
    bool Highlighted() const { return m_highlighted; }
    // The lines as drawn at the present width; the last is elided when the text did not fit.
    QStringList ShownLines() const;
    bool Elided() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Lines of the text at Width, with Elided set when some was left out.
    QStringList Wrap(int width, bool* elided) const;
    void FixHeight();

    int m_lines;
    QString m_text;
    bool m_highlighted = false;
};
