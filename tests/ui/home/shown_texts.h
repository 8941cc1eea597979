#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QStringList>
#include <QTextEdit>
#include <QWidget>

// The texts a widget tree puts in front of the user: labels, button texts,
// placeholders, tooltips, window titles and the labels of painted buttons
// (their "label" property). Hidden parts count too: they show later.
inline QStringList shownTexts(const QWidget *root)
{
    QStringList out;
    auto add = [&out](const QString &text) {
        if (!text.trimmed().isEmpty())
            out << text;
    };
    QList<const QWidget *> widgets{root};
    for (const QWidget *w : root->findChildren<QWidget *>())
        widgets << w;
    for (const QWidget *w : widgets) {
        add(w->toolTip());
        add(w->windowTitle());
        add(w->property("label").toString());
        if (auto *l = qobject_cast<const QLabel *>(w))
            add(l->text());
        else if (auto *b = qobject_cast<const QAbstractButton *>(w))
            add(b->text());
        else if (auto *e = qobject_cast<const QLineEdit *>(w))
            add(e->placeholderText());
        else if (auto *p = qobject_cast<const QPlainTextEdit *>(w))
            add(p->placeholderText());
        else if (auto *t = qobject_cast<const QTextEdit *>(w))
            add(t->placeholderText());
    }
    return out;
}

inline bool hasHangul(const QString &text)
{
    static const QRegularExpression hangul(QStringLiteral("[\\x{AC00}-\\x{D7A3}\\x{3131}-\\x{318E}]"));
    return text.contains(hangul);
}

// The shown texts that hold Hangul, for a failure message that names them.
inline QStringList hangulTexts(const QWidget *root)
{
    QStringList out;
    for (const QString &text : shownTexts(root))
        if (hasHangul(text))
            out << text;
    return out;
}
