#pragma once

#include "widgets/chat/chat_glyphs.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class ZarvoProvider;
class PlusMenu;

// One entry of the plus menu: an icon, a label and an action; tinted blue
// while hovered.
class PlusMenuRow : public QWidget
{
    Q_OBJECT
public:
    PlusMenuRow(ChatGlyph::Kind icon, QString label, bool dark, QWidget *parent);
    QString label() const { return _label; }
    bool isHovered() const { return _hovered; }

Q_SIGNALS:
    void tapped();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    ChatGlyph::Kind _icon;
    QString _label;
    bool _dark;
    bool _hovered = false;
};

// The plus beside the chat input. Hovering it opens a small menu above it
// (attach, paste image, Computer Use, voice); the menu closes a moment after
// the pointer has left both, on a second tap, after a row's action, or when
// the button leaves the screen.
class PlusMenuButton : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMenuWidth = 230;
    static inline int closeDelayMs = 180; // tests may shorten it

    struct Actions
    {
        std::function<void()> attachFile;
        std::function<void()> pasteImage;
        std::function<void()> runComputerUse;
        std::function<void()> startVoice;
    };

    PlusMenuButton(ZarvoProvider &provider, Actions actions, QWidget *parent = nullptr);
    ~PlusMenuButton() override;

    PlusMenu *menu() const { return _menu; }
    bool isMenuOpen() const { return _menu != nullptr; }
    bool buttonHovered() const { return _buttonHovered; }
    bool menuHovered() const { return _menuHovered; }
    // How many scheduled closes have run (whether or not they closed).
    int closeChecks() const { return _closeChecks; }

    void openMenu();
    void closeMenu();
    void tap();
    // Pointer crossings of the menu, as the menu reports them.
    void setMenuHovered(bool hovered);

    QSize sizeHint() const override { return {28, 28}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void scheduleClose();
    void place();

    ZarvoProvider &_provider;
    Actions _actions;
    QPointer<PlusMenu> _menu;
    bool _buttonHovered = false;
    bool _menuHovered = false;
    int _closeChecks = 0;
};

// The open menu: a rounded card in a layer over the window's content.
class PlusMenu : public QWidget
{
    Q_OBJECT
public:
    PlusMenu(PlusMenuButton &button, bool korean, bool dark, QWidget *layer);
    QList<PlusMenuRow *> rows() const { return _rows; }

Q_SIGNALS:
    void rowChosen(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    PlusMenuButton &_button;
    bool _dark;
    QList<PlusMenuRow *> _rows;
};
