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
    static TransientNotice *show(QWidget *parent, const QString &text, bool busy, const QColor &background,
                                 int durationMs);

    QString text() const;
    bool busy() const { return _busy; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    TransientNotice(QWidget *parent, const QString &text, bool busy, const QColor &background);
    void place();

    QLabel *_label;
    bool _busy;
    QColor _background;
};
