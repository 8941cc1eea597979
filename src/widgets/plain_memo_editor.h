#pragma once

#include <QPlainTextEdit>

class ZarvoProvider;

// The memo pad's place in the home screen until the full memo pad arrives:
// a plain editor of the current page. Edits go to the state object as the
// whole page text; the page text comes back in when the state rewrote it.
class PlainMemoEditor : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit PlainMemoEditor(ZarvoProvider &provider, QWidget *parent = nullptr);

    // Takes the page text when the memo revision changed (or, without a new
    // revision, while the editor has no focus and the texts differ).
    void refresh();

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void takeText(const QString &text);

    ZarvoProvider &_provider;
    int _seenRevision = -1;
    bool _applying = false;
    bool _appliedDark = false;
};
