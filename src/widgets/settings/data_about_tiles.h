#pragma once

#include "l10n/strings.h"
#include "widgets/settings/settings_tiles.h"

#include <QAbstractButton>

#include <functional>

// An on/off switch: a rounded track in the on colour while checked, grey
// otherwise, with a white knob.
class SettingsSwitch : public QAbstractButton
{
public:
    explicit SettingsSwitch(QWidget *parent = nullptr);
    void setOnColor(const QColor &color);
    QSize sizeHint() const override { return {40, 22}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor _on;
};

// The screenshot auto-detect tile: icon square tinted by state, title,
// subtitle by state and the switch. Flipping the switch reports the new
// value; the tile shows what set() says, never its own guess.
class ClipboardWatchTile : public QFrame
{
public:
    explicit ClipboardWatchTile(std::function<void(bool)> onFlip, QWidget *parent = nullptr);
    void set(bool on, bool korean);
    SettingsSwitch *toggle() const { return _switch; }
    QString title() const { return _title->text(); }
    QString subtitle() const { return _subtitle->text(); }
    QColor iconColor() const;

private:
    QFrame *_square;
    GlyphLabel *_icon;
    QLabel *_title;
    QLabel *_subtitle;
    SettingsSwitch *_switch;
};

// "ZARVO", the version ("v…" until it is known) and the tagline; a tap
// anywhere runs the tap action.
class AboutTile : public SettingsTile
{
public:
    explicit AboutTile(QWidget *parent = nullptr);
    void setVersion(const QString &version);
    QString versionText() const { return _version->text(); }
    void setLanguage(const S &s);

private:
    QLabel *_version;
    QLabel *_tagline;
};

// The amber bar shown while developer mode is on, with the switch that turns it off.
class DeveloperModeBar : public QFrame
{
public:
    explicit DeveloperModeBar(std::function<void(bool)> onFlip, QWidget *parent = nullptr);
    void set(bool on, bool korean);
    SettingsSwitch *toggle() const { return _switch; }
    QString title() const { return _title->text(); }

private:
    QLabel *_title;
    QLabel *_text;
    SettingsSwitch *_switch;
};
