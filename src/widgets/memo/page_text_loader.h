#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QTextDocument;
class QTimer;

// Puts a page's text into its text document. A long page goes in in pieces:
// its head at once, so the first frame and the first key do not wait for
// the whole page, and the rest a slice of lines per turn of the event loop,
// appended at the end, so that input is answered between two slices.
//
// While a document is loading, fullText() is what it will hold: its text as
// it stands (the user may type into the head) followed by the lines still to
// come. That, never the document's text alone, is the page: a half-loaded
// document must not be saved over the page. The slices are not undoable
// steps, and neither is what is typed while they come in (the document's
// history is off until the load ends).
class PageTextLoader : public QObject
{
public:
    // Lines that go in at once: more than any screen shows.
    static constexpr int kHeadLines = 300;
    // Lines appended in one turn of the event loop: about a millisecond
    // (a thousand held a key typed during the load 4-5 ms a slice).
    static constexpr int kSliceLines = 250;

    explicit PageTextLoader(QObject *parent = nullptr);

    // Replaces the document's text with text: all of it when it is short,
    // else its head now and the rest in slices.
    void load(QTextDocument *doc, const QString &text);
    bool isLoading(const QTextDocument *doc) const;
    // The document's text once its load has ended.
    QString fullText(const QTextDocument *doc) const;
    // Characters still to come after the document's present end: the
    // document is the page's text up to them, so an edit in it stands at
    // the same place in the page.
    qsizetype pendingSize(const QTextDocument *doc) const;
    // Appends all that is still to come now.
    void finish(QTextDocument *doc);
    // True while a slice goes in: the change it makes is no edit.
    bool isAppending() const { return _appending; }

    // Called when a document's last slice is in.
    std::function<void(QTextDocument *doc)> loaded;

private:
    struct Pending
    {
        QPointer<QTextDocument> doc;
        QString rest; // starts with the line break before its first line
        qsizetype at = 0;
    };
    void step();
    void append(Pending &pending, qsizetype upTo);
    void done(QTextDocument *doc);

    QHash<const QTextDocument *, Pending> _pending;
    QTimer *_timer;
    bool _appending = false;
};
