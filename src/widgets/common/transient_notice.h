#pragma once

#include <QColor>
#include <QWidget>

class QLabel;

// A floating notice at the bottom of its parent that goes away by itself.
class TransientNotice : public QWidget
{
    Q_OBJECT
public:
    // Shows text over parent for durationMs; a busy notice carries a spinner
    // instead of the check mark.
    // A notice shown over the same parent replaces the one still standing
    // there: an out-of-date notice never stays up over the current one.
    static TransientNotice *show(QWidget *parent, const QString &text, bool busy, const QColor &background,
                                 int durationMs);
    // A failure: red, with a warning mark rather than the check mark.
    static TransientNotice *showProblem(QWidget *parent, const QString &text, int durationMs);
    static const QColor kProblemRed;

    QString text() const;
    bool busy() const { return _busy; }
    bool problem() const { return _problem; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    TransientNotice(QWidget *parent, const QString &text, bool busy, bool problem, const QColor &background);
    static TransientNotice *open(QWidget *parent, const QString &text, bool busy, bool problem,
                                 const QColor &background, int durationMs);
    void place();

    QLabel *_label;
    bool _busy;
    bool _problem;
    QColor _background;
};
