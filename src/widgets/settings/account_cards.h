#pragma once

#include <QFrame>
#include <QString>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class Spinner;
class SettingsTile;

// What the two account cards show, read from the state at each build.
struct AccountCardState
{
    bool korean = false;
    bool signedIn = false;
    std::optional<QString> userName;
    std::optional<QString> userEmail;
    bool signingIn = false;
    std::optional<QString> nickname;
    int incomingCount = 0;

    bool operator==(const AccountCardState &) const = default;
};

// The account card: signed out, a "Sign in" pill that opens the sign-in
// guide; signed in, the account and an outlined "Sign out".
class AccountCard : public QFrame
{
public:
    AccountCard(std::function<void()> openSignInGuide, std::function<void()> signOut, QWidget *parent = nullptr);
    void apply(const AccountCardState &state);

    QString avatarText() const;
    QString nameText() const;
    QString subText() const;
    QPushButton *pill() const { return _pill; }
    QPushButton *signOutButton() const { return _signOut; }
    bool spinnerShown() const;

private:
    QLabel *_avatar;
    QLabel *_name;
    QLabel *_sub;
    QPushButton *_pill;
    Spinner *_spinner;
    QPushButton *_signOut;
};

// "Nickname & Task Sharing": the nickname, a "Set" button (signed in only),
// the count of received tasks, and while signed out an amber hint.
class TaskSharingCard : public QFrame
{
public:
    TaskSharingCard(std::function<void()> openDialog, QWidget *parent = nullptr);
    void apply(const AccountCardState &state);

    QString titleText() const;
    QString nicknameText() const;
    QString infoText() const;
    bool amberShown() const;
    SettingsTile *setButton() const { return _set; }
    QLabel *setLabel() const { return _setLabel; }

private:
    QLabel *_title;
    QLabel *_nickname;
    SettingsTile *_set;
    QLabel *_setLabel;
    QLabel *_info;
    QLabel *_amber;
};
