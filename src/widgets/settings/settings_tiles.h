#pragma once

#include "widgets/common/glyph_icon.h"

#include <QFrame>
#include <QLabel>

#include <functional>

class Spinner;

// Sets a dynamic property the panel's style sheet selects on, restyling the
// widget only when the value changed.
void setStyleProperty(QWidget *widget, const char *name, const QString &value);
// setText that leaves an unchanged label alone (no relayout).
void setTextIfChanged(QLabel *label, const QString &text);

// A rounded row that runs its action on a click anywhere inside it. Without
// an action (or while inert) it shows no chevron and ignores clicks.
class SettingsTile : public QFrame
{
public:
    explicit SettingsTile(QWidget *parent = nullptr);
    void setOnTap(std::function<void()> onTap) { _onTap = std::move(onTap); }
    void setTappable(bool tappable);
    bool isTappable() const { return _tappable && _onTap; }
    // What a click does; nothing while inert.
    void tap();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    virtual void tappableChanged() {}

private:
    std::function<void()> _onTap;
    bool _tappable = true;
    bool _pressed = false;
};

// A section heading: small, grey, semi-bold, widely spaced.
QLabel *_sectionLabel(const QString &text, QWidget *parent);

// One preference row: icon, label, free space, value, and a chevron while
// tappable.
class PrefTile : public SettingsTile
{
public:
    PrefTile(GlyphIcon::Kind icon, QWidget *parent = nullptr);
    void set(const QString &label, const QString &value);
    void setIcon(GlyphIcon::Kind icon) { _icon->setKind(icon); }
    QString label() const { return _label->text(); }
    QString value() const { return _value->text(); }
    bool chevronShown() const { return !_chevron->isHidden(); }
    void setIconColor(const QColor &color);

protected:
    void tappableChanged() override;

private:
    GlyphLabel *_icon;
    QLabel *_label;
    QLabel *_value;
    GlyphLabel *_chevron;
};

// One action row tinted with the accent: icon square, title over subtitle,
// chevron.
class ActionTile : public SettingsTile
{
public:
    ActionTile(GlyphIcon::Kind icon, QWidget *parent = nullptr);
    void set(const QString &title, const QString &subtitle);
    QString title() const { return _title->text(); }
    QString subtitle() const { return _subtitle->text(); }
    void setAccent(const QColor &color);

private:
    GlyphLabel *_icon;
    QLabel *_title;
    QLabel *_subtitle;
    GlyphLabel *_chevron;
};

// The tile of one outside service: a letter badge in the service colour,
// the name over a status line, and at the right end a small button, a
// spinner or a neutral label.
class IntegrationTile : public SettingsTile
{
public:
    IntegrationTile(const QColor &color, const QString &initial, const QString &name, QWidget *parent = nullptr);
    void setStatus(const QString &status);
    // The right end: a button text, or a spinner while busy.
    void setButton(const QString &text, bool busy);
    // The right end: a plain note that does not look like a button, for a
    // tile that has nothing to do.
    void setNote(const QString &text);
    // Whether the right end is drawn as a button.
    bool buttonShown() const;
    // Tinted and bordered in the service colour while connected.
    void setConnected(bool connected);
    QString status() const { return _status->text(); }
    QString buttonText() const { return _button->text(); }
    bool spinnerShown() const;
    QString name() const { return _name->text(); }

private:
    QColor _color;
    QLabel *_badge;
    QLabel *_name;
    QLabel *_status;
    QLabel *_button;
    Spinner *_spinner;
};

// A failed sign-in: red box, error icon, at most two lines of red text.
class ErrorBanner : public QFrame
{
public:
    explicit ErrorBanner(QWidget *parent = nullptr);
    void setText(const QString &text);
    QString text() const { return _full; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void elide();
    QLabel *_label;
    QString _full;
};

// One upcoming Google event: icon, title on one line, "month/day" at the right.
class EventRow : public QFrame
{
public:
    explicit EventRow(QWidget *parent = nullptr);
    void set(const QString &title, const QString &date);
    QString title() const { return _full; }
    QString date() const { return _date->text(); }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QLabel *_title;
    QLabel *_date;
    QString _full;
};
