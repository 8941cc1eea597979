// The vault panel: cards, masked passwords, the copy that clears itself, the
// editor's rules, the delete question, and both languages. With
// ZARVO_SHOT_DIR set it also saves pictures of the panel, light and dark.

#include "dev_server.h"
#include "dev_server_fixture.h"
#include "platform/data_protection.h"
#include "services/core/preference_store.h"
#include "services/vault/secure_credentials_service.h"
#include "plain_protection.h"
#include "test_helpers.h"
#include "services/vault/sensitive_clipboard.h"
#include "services/vault/vault_seal.h"
#include "theme/app_theme.h"
#include "utils/clock.h"
#include "widgets/common/elided_label.h"
#include "widgets/common/transient_notice.h"
#include "widgets/common/zarvo_style.h"
#include "widgets/vault/cloud_passphrase_dialog.h"
#include "widgets/vault/credential_card.h"
#include "widgets/vault/credential_editor_dialog.h"
#include "widgets/vault/credentials_vault_panel.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPlainTextEdit>
#include <QSqlQuery>
#include <QPushButton>
#include <QTemporaryDir>
#include <QPointer>
#include <QSignalSpy>
#include <QStyle>
#include <QDir>
#include <QTest>
#include <QToolButton>

namespace {

// For waits that derive no key but may take longer than the five seconds the QTRY macros allow by
// default.
constexpr int kWaitMs = 30'000;
// Argon2id takes most of a second and a quarter gigabyte per key, far more on a loaded machine.
constexpr int kSealWaitMs = 240'000;

// Returns null when no such child exists, and tests use that to show that a row was never built.
// For a type without a meta-object of its own, such as ElidedLabel, findChild() can check no more
// than the nearest base class that has one, so the object name has to single out the widget.
template<typename T>
T *named(QWidget *root, const char *name)
{
    return root->findChild<T *>(QString::fromLatin1(name));
}

// Searches the whole window from the last notice found back to the first and takes the first
// visible one, so an older notice that is still on screen does not hide the newer. Gives an empty
// string when none is visible.
QString noticeText(QWidget *root)
{
    const QList<TransientNotice *> notices = root->window()->findChildren<TransientNotice *>();
    for (auto it = notices.crbegin(); it != notices.crend(); ++it)
        if ((*it)->isVisible())
            return (*it)->text();
    return {};
}

// One key for the copy of the tests below: Argon2id is slow on purpose.
const QString kSharedPassphrase = QStringLiteral("shared test passphrase");
// The key is derived on the first call and kept until the program ends, so tests that never ask
// for it pay nothing and the others share one derivation. The reference stays valid throughout.
const VaultSeal::Key &sharedKey()
{
    static const VaultSeal::Key key = *VaultSeal::create(kSharedPassphrase);
    return key;
}

// The copy's text as the stand-in holds it for an account.
QByteArray storedCopy(DevServer &server, const QString &account)
{
    // Reads the table directly instead of asking over HTTP, so faults injected on the server's
    // paths do not change what the tests see.
    QSqlQuery q(server.store().database());
    q.prepare(QStringLiteral("SELECT credentials FROM vault_copies WHERE account = ?"));
    q.addBindValue(account);
    // A failed query and an account without a copy both give an empty array. Tests that compare
    // two readings therefore check first that the earlier one was not empty.
    return q.exec() && q.next() ? q.value(0).toString().toUtf8() : QByteArray();
}

// Puts a copy of logins with these ids on the stand-in, their passwords
// sealed under the shared key, as another device would have left it.
bool plantSealedCopy(DevServer &server, const QString &account, const QStringList &ids)
{
    // Answers false when the insert fails, which callers turn into a test failure. The ids are
    // chosen by the caller, so a test can look for them in the stored text later.
    QJsonArray copy;
    for (const QString &id : ids) {
        CredentialEntry e = CredentialEntry::create(QStringLiteral("Elsewhere"), std::nullopt, std::nullopt,
                                                    QStringLiteral("pw"), std::nullopt, {});
        // The id has to be set before the password is sealed: the seal's context is built from it,
        // and a password sealed for the id that create() gave would not match the entry.
        e.id = id;
        QJsonObject object = e.toJson();
        // Replaces the plain "pw" that toJson() wrote. The label is left readable, so the planted
        // text contains the ids and "Elsewhere" in clear.
        object.insert(QStringLiteral("password"),
                      VaultSeal::seal(sharedKey(), QStringLiteral("pw"), VaultSeal::fieldContext(e.id, "password")));
        copy.append(object);
    }
    QSqlQuery q(server.store().database());
    q.prepare(QStringLiteral("INSERT OR REPLACE INTO vault_copies (account, credentials) VALUES (?, ?)"));
    q.addBindValue(account);
    q.addBindValue(QString::fromUtf8(QJsonDocument(copy).toJson(QJsonDocument::Compact)));
    return q.exec();
}

} // namespace

class TestCredentialsVaultPanel : public QObject
{
    Q_OBJECT

    QTemporaryDir _dir;
    PlainProtection _protection;
    std::unique_ptr<PreferenceStore> _prefs;
    std::unique_ptr<SecureCredentialsService> _vault;
    std::unique_ptr<QWidget> _window;
    // The time as the code under test sees it. The clock source reads this member at each call, so
    // assigning to it moves time on without waiting.
    QDateTime _now;

    // Builds the panel on the current vault and leaves it to the window, which deletes it in
    // cleanup(). The pointer must not be kept beyond the test. Korean is the default; tests that
    // compare English text pass false.
    CredentialsVaultPanel *panel(bool isKorean = true)
    {
        auto *p = new CredentialsVaultPanel(*_vault, isKorean, _window.get());
        p->setGeometry(20, 20, 428, 520);
        p->show();
        return p;
    }

    // Returns once the vault has finished adding, so the entry can be read straight away. An
    // absent value and an empty string are passed on as given, and rowsFollowTheEntry() depends on
    // that difference.
    void add(const QString &label, std::optional<QString> service, std::optional<QString> user,
             std::optional<QString> password, std::optional<QString> notes = std::nullopt, QStringList tags = {})
    {
        QCoro::waitFor(_vault->add(CredentialEntry::create(label, service, user, password, notes, tags)));
    }

private Q_SLOTS:
    // Sets the clock first, then clears the files, then builds the store, the vault and the window
    // in the order in which they need each other.
    void init()
    {
        _now = QDateTime(QDate(2026, 3, 1), QTime(9, 0));
        // The source captures this object, so cleanup() has to take it out again before the object
        // is gone.
        Clock::setSource([this] { return _now; });
        // The folder outlives a test, so the old files are removed by name. Beside the database
        // SQLite may keep a -wal file with recent writes and a -shm file; deleting the database
        // alone would not clear what an earlier test left.
        QFile::remove(_dir.filePath(QStringLiteral("prefs.json")));
        // The store itself: the database beside the old file name.
        for (const char *suffix : {"", "-wal", "-shm"})
            QFile::remove(_dir.filePath(QStringLiteral("prefs.db") + QLatin1String(suffix)));
        _prefs = std::make_unique<PreferenceStore>(_dir.filePath(QStringLiteral("prefs.json")));
        _vault = std::make_unique<SecureCredentialsService>(*_prefs, _protection);
        _window = std::make_unique<QWidget>();
        _window->resize(900, 700);
        _window->show();
    }

    // Takes things down in the reverse order of init(): the window with its panels refers to the
    // vault, and the vault to the preferences. Resetting the vault first would leave open panels
    // with a dangling reference.
    void cleanup()
    {
        _window.reset();
        _vault.reset();
        _prefs.reset();
        Clock::setSource({});
        // A static flag that the picture tests switch. A check that fails halfway through them
        // returns early, so it is put back here for the next test.
        AppTheme::isDark = false;
    }

    // The number of dots is the length held between 4 and 12: 1 gives 4, 7 gives 7 and 20 gives
    // 12. Very short passwords are thus not shown as such, and long ones do not stretch the card.
    void maskedDots_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("dots");
        QTest::newRow("1") << 1 << 4;
        QTest::newRow("2") << 2 << 4;
        QTest::newRow("4") << 4 << 4;
        QTest::newRow("7") << 7 << 7;
        QTest::newRow("12") << 12 << 12;
        QTest::newRow("20") << 20 << 12;
    }
    void maskedDots()
    {
        QFETCH(int, length);
        QFETCH(int, dots);
        QCOMPARE(CredentialCard::maskedPassword(QString(length, QLatin1Char('x'))), QString(dots, QChar(0x2022)));
    }

    // Empty: banner, add button, empty state; the first entry replaces the
    // empty state, and a new one lands at the end.
    void emptyThenCards()
    {
        CredentialsVaultPanel *p = panel();
        QVERIFY(named<QLabel>(p, "introText")->text().startsWith(QStringLiteral("여기에 저장한 아이디·비밀번호는")));
        QCOMPARE(p->addButton()->text(), QStringLiteral("새 자격 증명 추가"));
        // Loading runs on after the panel is built, so the empty state is judged once the vault
        // knows that it has no entries.
        QTRY_VERIFY(_vault->isLoaded());
        QVERIFY(p->showsEmptyState());
        add(QStringLiteral("First"), std::nullopt, QStringLiteral("me"), QStringLiteral("pw"));
        // No waiting here: by the time add() has returned, the panel must have heard of the change
        // and built the card.
        QCOMPARE(p->cards().size(), 1);
        QVERIFY(!p->showsEmptyState());
        add(QStringLiteral("Second"), std::nullopt, QStringLiteral("me"), QStringLiteral("pw"));
        QCOMPARE(p->cards().size(), 2);
        QCOMPARE(p->cards().last()->entry().label, QStringLiteral("Second"));
    }

    // Three entries cover values that are there, missing, and there but blank. A row without a
    // value is not built at all, rather than hidden, which is why the checks below look for null.
    void rowsFollowTheEntry()
    {
        add(QStringLiteral("Full"), QStringLiteral("bank.example.com"), QStringLiteral("kim"), QStringLiteral("abcdefg"),
            QStringLiteral("two lines\nof notes"));
        // Notes made of spaces count as no notes, and the missing user name leaves out its whole
        // row.
        add(QStringLiteral("No user"), std::nullopt, std::nullopt, QStringLiteral("pw"), QStringLiteral("   "));
        // The password is present but empty. It must count as none, so the card has neither the
        // row nor the eye button.
        add(QStringLiteral("No password"), QString(), QStringLiteral("lee"), QString());
        CredentialsVaultPanel *p = panel();
        QTRY_COMPARE(p->cards().size(), 3);
        CredentialCard *full = p->cards().at(0);
        QCOMPARE(named<QLabel>(full, "serviceChip")->text(), QStringLiteral("bank.example.com"));
        QCOMPARE(named<ElidedLabel>(full, "usernameValue")->text(), QStringLiteral("kim"));
        // Seven letters lie within the 4 to 12 range of the mask, so the dots match the length
        // here.
        QCOMPARE(named<ElidedLabel>(full, "passwordValue")->text(), QString(7, QChar(0x2022)));
        QVERIFY(named<ElidedLabel>(full, "notesText"));
        QToolButton *eye = named<QToolButton>(full, "eyeButton");
        QCOMPARE(eye->toolTip(), QStringLiteral("보기"));
        // One button both shows and hides. Its tooltip names what the next click does, so it
        // changes together with the text.
        eye->click();
        QCOMPARE(named<ElidedLabel>(full, "passwordValue")->text(), QStringLiteral("abcdefg"));
        QCOMPARE(eye->toolTip(), QStringLiteral("숨기기"));
        QCOMPARE(named<QToolButton>(full, "copyPassword")->toolTip(), QStringLiteral("복사"));

        CredentialCard *noUser = p->cards().at(1);
        QVERIFY(!named<QWidget>(noUser, "usernameRow"));
        QVERIFY(!named<QLabel>(noUser, "serviceChip"));
        QVERIFY(!named<ElidedLabel>(noUser, "notesText"));
        CredentialCard *noPassword = p->cards().at(2);
        QVERIFY(!named<QWidget>(noPassword, "passwordRow"));
        QVERIFY(!named<QToolButton>(noPassword, "eyeButton"));
        QVERIFY(named<QWidget>(noPassword, "usernameRow"));
    }

    // The real password goes on the clipboard, marked secret, and leaves it
    // 30 s later by the clock, unless the user copied something else since.
    void copiedPasswordIsMarkedAndCleared()
    {
        add(QStringLiteral("Mail"), std::nullopt, QStringLiteral("me@example.com"), QStringLiteral("hunter2-secret"));
        CredentialsVaultPanel *p = panel(false);
        QTRY_COMPARE(p->cards().size(), 1);
        CredentialCard *card = p->cards().first();
        QVERIFY(!card->isRevealed());
        QClipboard *board = QGuiApplication::clipboard();

        // The card is still masked, as checked above, so what lands on the clipboard must come
        // from the entry and not from the dots on screen.
        named<QToolButton>(card, "copyPassword")->click();
        QCOMPARE(board->text(), QStringLiteral("hunter2-secret"));
        // This is the format by which a source tells clipboard managers, KDE's Klipper among them,
        // that the content is a secret and should stay out of their history.
        QCOMPARE(board->mimeData()->data(QStringLiteral("x-kde-passwordManagerHint")), QByteArray("secret"));
        QCOMPARE(noticeText(p), QStringLiteral("Password copied"));

        // The expiry is measured with Clock and asked for by hand, so no real time passes. At 29 s
        // the password is still there; one second later, at exactly 30 s, it must be gone.
        _now = _now.addSecs(29);
        SensitiveClipboard::instance().checkExpiry();
        QCOMPARE(board->text(), QStringLiteral("hunter2-secret"));
        _now = _now.addSecs(1);
        SensitiveClipboard::instance().checkExpiry();
        QVERIFY(board->text().isEmpty());

        // Copied over meanwhile: the user's text stays.
        named<QToolButton>(card, "copyPassword")->click();
        // The expiry of the second copy is still pending when this text replaces it. Clearing by
        // time alone would wipe the user's own text at 31 s, so the content has to be checked
        // first.
        board->setText(QStringLiteral("something else"));
        _now = _now.addSecs(31);
        SensitiveClipboard::instance().checkExpiry();
        QCOMPARE(board->text(), QStringLiteral("something else"));

        // The user name is copied plainly.
        named<QToolButton>(card, "copyUsername")->click();
        QCOMPARE(board->text(), QStringLiteral("me@example.com"));
        QVERIFY(!board->mimeData()->hasFormat(QStringLiteral("x-kde-passwordManagerHint")));
        QCOMPARE(noticeText(p), QStringLiteral("ID copied"));
    }

    // The text is split at commas, the parts are trimmed and the empty ones dropped: "a, , b,"
    // gives a and b. Order and repeats are kept, so " work ,work" gives work twice.
    void tagsParse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("tags");
        QTest::newRow("gaps and trailing comma") << QStringLiteral("a, , b,") << QStringList{"a", "b"};
        QTest::newRow("duplicates kept") << QStringLiteral(" work ,work") << QStringList{"work", "work"};
        QTest::newRow("empty") << QString() << QStringList{};
    }
    void tagsParse()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, tags);
        QCOMPARE(CredentialEditorDialog::parseTags(text), tags);
    }

    // The wording is tested in both languages because the notice comes from the editor, which has
    // to take its language from the panel that opened it.
    void blankLabelIsRefused_data()
    {
        QTest::addColumn<bool>("korean");
        QTest::addColumn<QString>("notice");
        QTest::newRow("ko") << true << QStringLiteral("이름은 필수입니다");
        QTest::newRow("en") << false << QStringLiteral("Label is required");
    }
    void blankLabelIsRefused()
    {
        QFETCH(bool, korean);
        QFETCH(QString, notice);
        CredentialsVaultPanel *p = panel(korean);
        // Waits for loading first; otherwise the empty list at the end could mean that the vault
        // had not been read yet.
        QTRY_VERIFY(_vault->isLoaded());
        CredentialEditorDialog *editor = p->openEditor();
        QCOMPARE(editor->titleText(), korean ? QStringLiteral("새 자격 증명") : QStringLiteral("New credential"));
        // Spaces alone are no label. The refusal must keep the editor open with what was typed and
        // write nothing to the vault.
        editor->labelField()->setText(QStringLiteral("   "));
        editor->saveButton()->click();
        QCOMPARE(noticeText(editor), notice);
        QVERIFY(editor->isVisible());
        QVERIFY(_vault->entries().isEmpty());
    }

    void newEntryFromTheEditor()
    {
        CredentialsVaultPanel *p = panel();
        QTRY_VERIFY(_vault->isLoaded());
        CredentialEditorDialog *editor = p->openEditor();
        QVERIFY(!editor->isPasswordShown());
        QCOMPARE(editor->passwordField()->echoMode(), QLineEdit::Password);
        // Asks the style that applies to this very field, so a style that draws another character
        // shows up here. U+2022 is the dot that the cards use for masked passwords.
        QCOMPARE(editor->passwordField()->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr,
                                                             editor->passwordField()),
                 0x2022);
        editor->setPasswordShown(true);
        QCOMPARE(editor->passwordField()->echoMode(), QLineEdit::Normal);
        // Label and service are typed with spaces around them and must be stored without. The
        // password has a space inside, which must stay.
        editor->labelField()->setText(QStringLiteral("  Bank  "));
        editor->serviceField()->setText(QStringLiteral("  bank.example.com "));
        editor->usernameField()->setText(QStringLiteral("kim"));
        editor->passwordField()->setText(QStringLiteral("pw 1"));
        editor->notesField()->setPlainText(QStringLiteral("otp"));
        editor->tagsField()->setText(QStringLiteral("a, , b,"));
        editor->saveButton()->click();
        // Saving ends after the click has returned. Once the card is there the vault holds the
        // entry too, so it can be read without another wait.
        QTRY_COMPARE(p->cards().size(), 1);
        const CredentialEntry e = _vault->entries().first();
        QCOMPARE(e.label, QStringLiteral("Bank"));
        QCOMPARE(e.service.value_or(QString()), QStringLiteral("bank.example.com"));
        QCOMPARE(e.password.value_or(QString()), QStringLiteral("pw 1"));
        QCOMPARE(e.tags, (QStringList{"a", "b"}));
    }

    // Editing keeps the id and creation time, stamps the edit, and an
    // emptied service leaves no chip.
    void editKeepsIdentity()
    {
        add(QStringLiteral("Mail"), QStringLiteral("mail.example.com"), QStringLiteral("me"), QStringLiteral("pw"),
            std::nullopt, {QStringLiteral("work"), QStringLiteral("mail")});
        // A copy, not a reference, since saving replaces the entry in the vault.
        const CredentialEntry before = _vault->entries().first();
        CredentialsVaultPanel *p = panel(false);
        QTRY_COMPARE(p->cards().size(), 1);
        // Moves the clock from 9:00 to 10:00, so a creation time overwritten by the edit would no
        // longer match the one taken before.
        _now = _now.addSecs(3600);
        named<QToolButton>(p->cards().first(), "editButton")->click();
        auto *editor = _window->findChild<CredentialEditorDialog *>();
        QVERIFY(editor);
        QCOMPARE(editor->titleText(), QStringLiteral("Edit credential"));
        // The editor joins the tags with a comma and a space, a form that parseTags() splits back
        // into the same list when saving.
        QCOMPARE(editor->tagsField()->text(), QStringLiteral("work, mail"));
        QCOMPARE(editor->passwordField()->text(), QStringLiteral("pw"));
        // Spaces count as empty, and an emptied service is stored as no value instead of an empty
        // string; the wait below looks for exactly that.
        editor->serviceField()->setText(QStringLiteral("   "));
        editor->saveButton()->click();
        QTRY_VERIFY(!_vault->entries().first().service);
        const CredentialEntry after = _vault->entries().first();
        QCOMPARE(after.id, before.id);
        QCOMPARE(after.createdAt, before.createdAt);
        // If the edit were not stamped, value_or() would give an invalid QDateTime, which does not
        // equal the clock's time, so the check fails instead of reading an empty optional.
        QCOMPARE(after.updatedAt.value_or(QDateTime()), _now);
        // Both conditions stand in one wait because the panel may replace the card object while it
        // redraws. The card is fetched afresh at each try and touched only when there is exactly
        // one.
        QTRY_VERIFY(p->cards().size() == 1 && !named<QLabel>(p->cards().first(), "serviceChip"));
    }

    // Cancel, or a press beside the card, changes nothing.
    void cancelOrDismissChangesNothing()
    {
        add(QStringLiteral("Keep"), std::nullopt, QStringLiteral("me"), QStringLiteral("pw"));
        CredentialsVaultPanel *p = panel();
        QTRY_COMPARE(p->cards().size(), 1);
        CredentialEditorDialog *editor = p->openEditor(_vault->entries().first());
        editor->labelField()->setText(QStringLiteral("Changed"));
        editor->cancelButton()->click();
        // The dialog deletes itself once dismissed. QPointer turns null at that moment, so the
        // wait can see the end without touching freed memory.
        QPointer<CredentialEditorDialog> second = p->openEditor(_vault->entries().first());
        second->labelField()->setText(QStringLiteral("Changed"));
        // The dialog's widget reaches beyond the card it draws: the point 3, 3 lies inside the
        // widget but outside the card, and a press there dismisses it.
        QTest::mouseClick(second, Qt::LeftButton, {}, QPoint(3, 3));
        QTRY_VERIFY(!second);

        CredentialDeleteDialog *ask = p->confirmDelete(_vault->entries().first());
        QCOMPARE(ask->question(), QStringLiteral("\"Keep\" 항목을 삭제할까요?"));
        ask->cancelButton()->click();
        QPointer<CredentialDeleteDialog> dismissed = p->confirmDelete(_vault->entries().first());
        QTest::mouseClick(dismissed, Qt::LeftButton, {}, QPoint(3, 3));
        QTRY_VERIFY(!dismissed);
        // Lets anything that the dialogs queued run first. A deletion or save that was posted and
        // not yet carried out would otherwise escape the checks below.
        QCoreApplication::processEvents();
        QCOMPARE(_vault->entries().size(), 1);
        QCOMPARE(_vault->entries().first().label, QStringLiteral("Keep"));
    }

    void deleteAfterConfirmation()
    {
        add(QStringLiteral("Gone"), std::nullopt, QStringLiteral("me"), QStringLiteral("pw"));
        add(QStringLiteral("Stays"), std::nullopt, QStringLiteral("me"), QStringLiteral("pw"));
        CredentialsVaultPanel *p = panel(false);
        QTRY_COMPARE(p->cards().size(), 2);
        // Cards keep the order in which entries were added, so the first one is "Gone". The second
        // entry is there to show that the deletion hits the right one.
        named<QToolButton>(p->cards().first(), "deleteButton")->click();
        auto *ask = _window->findChild<CredentialDeleteDialog *>();
        QVERIFY(ask);
        QCOMPARE(ask->question(), QStringLiteral("Delete \"Gone\"?"));
        ask->deleteButton()->click();
        // Deleting runs on after the click. The card's disappearance is the sign that the vault
        // has finished and the panel has followed.
        QTRY_COMPARE(p->cards().size(), 1);
        QCOMPARE(_vault->entries().first().label, QStringLiteral("Stays"));
    }

    void settingsWindowCarriesTitleAndClose()
    {
        auto *dialog = CredentialsVaultDialog::showVault(_window.get(), *_vault, true);
        // The window deletes itself on closing, which the QPointer makes visible.
        QPointer<CredentialsVaultDialog> alive(dialog);
        QCOMPARE(named<QLabel>(dialog, "vaultTitle")->text(), QStringLiteral("민감정보 보관함"));
        QVERIFY(dialog->panel());
        named<QToolButton>(dialog, "closeButton")->click();
        QTRY_VERIFY(!alive);
    }

    // The banner says where the key is kept on this platform, never a store
    // this platform does not have.
    void introSaysWhatIsTrueHere()
    {
        // Goes through the four combinations of language and key place. The text depends on the
        // two arguments alone, so the keyring wording can be checked on a machine without a
        // keyring.
        for (const bool korean : {true, false}) {
            for (const bool keyring : {true, false}) {
                const QString text = CredentialsVaultPanel::introText(korean, keyring);
                QVERIFY(!text.contains(QStringLiteral("DPAPI")));
                QVERIFY(!text.contains(QStringLiteral("Keychain")));
                if (keyring)
                    QVERIFY(text.contains(korean ? QStringLiteral("데스크톱 키링") : QStringLiteral("desktop keyring")));
                else
                    QVERIFY(text.contains(korean ? QStringLiteral("이 사용자만 읽을 수 있는 키 파일")
                                                 : QStringLiteral("key file only your user account can read")));
            }
        }
        // The test's protection keeps its key in a file.
        CredentialsVaultPanel *p = panel(false);
        // The second false says that no keyring is in use, which has to match what the vault's own
        // protection reports to the panel.
        QCOMPARE(p->intro()->text(), CredentialsVaultPanel::introText(false, false));
    }

    // First use of the cloud copy: the panel asks for a passphrase, and the
    // dialog refuses a short one or two that differ before anything is sent.
    // A new passphrase is judged as it is typed, and Save refuses a weak one
    // with the same reason, in the panel's language.
    void weakPassphraseIsRefusedWithTheReason_data()
    {
        // Each passphrase here is exactly 8 characters long, so it passes the length rule and is
        // refused for its strength alone. The two digit runs appear in both languages with the
        // same verdict, so only the wording may differ.
        QTest::addColumn<QString>("passphrase");
        QTest::addColumn<bool>("korean");
        QTest::addColumn<QString>("reason");
        QTest::newRow("digits in a row") << "12345678" << false
                                         << "Too easy to guess: it is mostly a common word or password. Add a few uncommon words.";
        QTest::newRow("digits in a row, korean") << "12345678" << true
                                                 << "추측하기 쉬운 암호입니다. 흔한 단어나 자주 쓰이는 비밀번호에 가깝습니다. 흔하지 않은 단어를 몇 개 더하세요.";
        QTest::newRow("digits down") << "98765432" << false << "Too easy to guess: it is mostly a sequence, such as 1234 or abcd.";
        QTest::newRow("digits down, korean") << "98765432" << true
                                             << "추측하기 쉬운 암호입니다. 1234나 abcd 같은 연속된 문자에 가깝습니다.";
        // The digits read as a date, 1987-04-12, and that decides the reason rather than the
        // digits as such.
        QTest::newRow("a birthday, korean") << "19870412" << true << "추측하기 쉬운 암호입니다. 날짜나 연도에 가깝습니다.";
        // One four-syllable word written twice. The reason names the repetition, although the word
        // by itself is a common password too.
        QTest::newRow("password twice in Korean") << "비밀번호비밀번호" << false
                                                  << "Too easy to guess: it is mostly one part repeated, such as aaaa, abcabc or abc 12 abc.";
        // Eight syllables in the order of the Korean alphabet count as a run, just as abcd does in
        // Latin letters.
        QTest::newRow("the alphabet in order, korean") << "가나다라마바사아" << true
                                                       << "추측하기 쉬운 암호입니다. 1234나 abcd 같은 연속된 문자에 가깝습니다.";
    }
    void weakPassphraseIsRefusedWithTheReason()
    {
        QFETCH(QString, passphrase);
        QFETCH(bool, korean);
        QFETCH(QString, reason);
        // With an account and a token but no key, syncToCloud() cannot seal anything and leaves
        // the vault asking for a new passphrase. That state makes the dialog open in its set mode.
        _vault->setAccount(QStringLiteral("a@example.com"));
        _vault->setAuthToken(QStringLiteral("token"));
        QCoro::waitFor(_vault->syncToCloud());
        CredentialsVaultPanel *p = panel(korean);
        CloudPassphraseDialog *dialog = p->openPassphraseDialog();
        QCOMPARE(dialog->mode(), CloudPassphraseDialog::Mode::set);
        dialog->passphraseField()->setText(passphrase);
        // Read before Save is touched, so the verdict must come from the typing alone.
        QCOMPARE(dialog->strengthText(), reason);
        dialog->repeatField()->setText(passphrase);
        dialog->saveButton()->click();
        // The reason once, under the field: not again as an error.
        QCOMPARE(dialog->strengthText(), reason);
        QCOMPARE(dialog->errorText(), QString());
        // Counts the visible labels with this very text; each match adds one. Two would mean that
        // the reason also appears as an error message.
        int shown = 0;
        for (const QLabel *label : dialog->findChildren<QLabel *>())
            shown += label->isVisible() && label->text() == reason;
        QCOMPARE(shown, 1);
        // The lock has not moved, so the refused passphrase made no key.
        QCOMPARE(_vault->cloudLock(), SecureCredentialsService::CloudLock::needsNewPassphrase);
        // The verdict follows the field at once: the old reason must give way to the approval
        // without another click on Save.
        dialog->passphraseField()->setText(QStringLiteral("river quartz lantern 42"));
        QCOMPARE(dialog->strengthText(), korean ? QStringLiteral("충분히 안전한 암호입니다.") : QStringLiteral("Strong enough."));
    }

    // Against the stand-in: the panel offers the change while the copy is in
    // use; a wrong current passphrase and a put dropped halfway change
    // nothing and say so; the right one replaces the copy.
    void passphraseChangeFromThePanel()
    {
        DevServerFixture server;
        QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
        const QString account = QStringLiteral("a@example.com");
        _vault->setBaseUrl(server.baseUrl());
        _vault->setAccount(account);
        // The key comes before the token. With a token and no key the vault would ask for a new
        // passphrase instead of sealing the entry added below.
        _vault->setCloudKey(sharedKey());
        _vault->setAuthToken(issueToken(server.server(), account));
        add(QStringLiteral("Mail"), QStringLiteral("mail.example"), QStringLiteral("ann"), QStringLiteral("pw-mail"));
        // Adding starts a push in the background. The copy read after it is the baseline for the
        // later checks, so it has to be complete.
        QTRY_VERIFY_WITH_TIMEOUT(!_vault->isPushing(), kSealWaitMs);
        const QByteArray before = storedCopy(server.server(), account);
        QVERIFY(!before.isEmpty());

        CredentialsVaultPanel *p = panel(false);
        QVERIFY(p->passphraseRow()->isVisible());
        p->changePassphraseButton()->click();
        CloudPassphraseDialog *dialog = nullptr;
        // The assignment inside the condition is evaluated again at each try, so the dialog
        // pointer is set as soon as the search finds one.
        QTRY_VERIFY((dialog = p->window()->findChild<CloudPassphraseDialog *>()));
        QPointer<CloudPassphraseDialog> open(dialog);
        QCOMPARE(dialog->mode(), CloudPassphraseDialog::Mode::change);
        QVERIFY(dialog->currentField());
        const QString next = QStringLiteral("river quartz lantern 42");
        // The new passphrase is strong and repeated correctly, so the wrong current one is the
        // single thing that can be refused.
        dialog->currentField()->setText(QStringLiteral("not the passphrase"));
        dialog->passphraseField()->setText(next);
        dialog->repeatField()->setText(next);
        dialog->saveButton()->click();
        // The current passphrase can be judged only after deriving a key from it, which is slow,
        // hence the long limit.
        QTRY_COMPARE_WITH_TIMEOUT(dialog->errorText(), QStringLiteral("Wrong current passphrase. Nothing was changed."), kSealWaitMs);
        QCOMPARE(storedCopy(server.server(), account), before);

        dialog->currentField()->setText(kSharedPassphrase);
        // Now the current passphrase is right, so the failure must come from the faults set on the
        // credentials path. They have to be in place before the click that starts the exchange.
        server.injectFault(QStringLiteral("/api/credentials"), 1, 0, 1);
        server.injectFault(QStringLiteral("/api/credentials"), 3, 0, 0, true);
        dialog->saveButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(dialog->errorText(),
                                  QStringLiteral("Couldn't replace the cloud copy. It is still sealed with your current passphrase."),
                                  kSealWaitMs);
        // Without this the next attempt could run into faults that have not been used up.
        server.clearFaults();
        QCOMPARE(storedCopy(server.server(), account), before);
        // The dialog has stayed open with its fields filled in: the next save is clicked with
        // nothing typed again.
        QVERIFY(open);

        // The spy has to be connected before the click. It keeps the result code, which can still
        // be read after the dialog has closed.
        QSignalSpy finished(dialog, &QDialog::finished);
        dialog->saveButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, kSealWaitMs);
        QCOMPARE(finished.first().first().toInt(), int(QDialog::Accepted));
        const QByteArray after = storedCopy(server.server(), account);
        // The bytes must differ now, and the password must not be readable in them. The device
        // also keeps a key, so it can go on syncing without asking.
        QVERIFY(after != before);
        QVERIFY(!after.contains("pw-mail"));
        QVERIFY(_vault->hasCloudKey());
        // The change is said in words once the dialog has closed.
        TransientNotice *done = nullptr;
        // The notice sits below the panel and not the dialog, which is closing. The lambda looks
        // anew at each try and leaves its find in done for the checks that follow.
        QTRY_VERIFY([&] {
            for (TransientNotice *notice : p->findChildren<TransientNotice *>())
                if (notice->text() == QLatin1String("Vault passphrase changed."))
                    done = notice;
            return done != nullptr;
        }());
        QVERIFY(!done->problem());
        if (const QString folder = qEnvironmentVariable("ZARVO_SHOT_DIR"); !folder.isEmpty()) {
            QTRY_VERIFY(done->isVisible());
            QVERIFY(p->window()->grab().save(QDir(folder).filePath(QStringLiteral("vault-passphrase-changed-en.png"))));
        }
    }

    // A forgotten passphrase: from the restore question to the start-over
    // warning, which names how many entries only the copy holds.
    void startOverWarnsWhatIsLost()
    {
        DevServerFixture server;
        QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
        const QString account = QStringLiteral("a@example.com");
        // The copy another device sealed: two logins this device never had.
        QVERIFY(plantSealedCopy(server.server(), account, {QStringLiteral("x1"), QStringLiteral("x2")}));
        QVERIFY(storedCopy(server.server(), account).contains("\"x1\""));
        _vault->setBaseUrl(server.baseUrl());
        _vault->setAccount(account);
        // Added while there is no token, so the entry exists on this device before the vault first
        // meets the foreign copy. It is the one that must survive starting over.
        add(QStringLiteral("Here"), std::nullopt, std::nullopt, QStringLiteral("pw-here"));
        _vault->setAuthToken(issueToken(server.server(), account));
        QCoro::waitFor(_vault->syncFromCloud());
        // The copy is sealed under a key that this vault was never given, so it asks for the
        // existing passphrase and not for a new one.
        QCOMPARE(_vault->cloudLock(), SecureCredentialsService::CloudLock::needsPassphrase);

        CredentialsVaultPanel *p = panel(true);
        CloudPassphraseDialog *restore = p->openPassphraseDialog();
        QCOMPARE(restore->mode(), CloudPassphraseDialog::Mode::restore);
        QVERIFY(restore->forgotButton());
        restore->forgotButton()->click();
        CloudPassphraseDialog *startOver = nullptr;
        // The restore dialog may still exist beside the new one, and both have the same class. A
        // plain findChild() could return the wrong one, so the mode decides.
        QTRY_VERIFY((startOver = [&]() -> CloudPassphraseDialog * {
            for (CloudPassphraseDialog *d : p->window()->findChildren<CloudPassphraseDialog *>())
                if (d->mode() == CloudPassphraseDialog::Mode::startOver)
                    return d;
            return nullptr;
        }()));
        // The 2 stands for x1 and x2, which this device does not have; its own "Here" is not
        // counted. The number arrives after the dialog opens, since the copy has to be looked at
        // first.
        QTRY_COMPARE_WITH_TIMEOUT(startOver->warningText(), QStringLiteral("클라우드 사본에만 있는 항목 2개가 사라집니다."), kSealWaitMs);
        QVERIFY(startOver->saveButton()->isEnabled());
        const QString next = QStringLiteral("river quartz lantern 42");
        startOver->passphraseField()->setText(next);
        startOver->repeatField()->setText(next);
        QPointer<CloudPassphraseDialog> open(startOver);
        startOver->saveButton()->click();
        // Either end counts as closed: the dialog has been deleted, which turns the pointer null,
        // or it is merely hidden and waits for deletion.
        QTRY_VERIFY_WITH_TIMEOUT(!open || !open->isVisible(), kSealWaitMs);
        QCOMPARE(_vault->cloudLock(), SecureCredentialsService::CloudLock::open);
        const QByteArray after = storedCopy(server.server(), account);
        // The id as the copy writes it, quoted: the sealed passwords' base64
        // holds the two letters "x1" by chance in some runs.
        QVERIFY(!after.contains("\"x1\""));
        QVERIFY(!after.contains("pw-here"));
        // The entry made here went up, its name sealed with it.
        QVERIFY(!after.contains("Here"));
        // Two planted entries gone and one local entry sent up leave exactly one. The text checks
        // above could not tell a copy with the right entry from an empty one.
        QCOMPARE(QJsonDocument::fromJson(after).array().size(), 1);
    }

    void cloudPromptAsksForAPassphrase()
    {
        CredentialsVaultPanel *p = panel(false);
        // isHidden() asks whether the widget itself was hidden. isVisible() would also be false if
        // a parent were not shown, which would prove less.
        QVERIFY(p->cloudPrompt()->isHidden());
        _vault->setAccount(QStringLiteral("a@example.com"));
        _vault->setAuthToken(QStringLiteral("token"));
        // This first sync without a key is what raises the question; signing in is not enough for
        // this check, which waits for the sync to end.
        QCoro::waitFor(_vault->syncToCloud());
        QCOMPARE(_vault->cloudLock(), SecureCredentialsService::CloudLock::needsNewPassphrase);
        QTRY_VERIFY(p->cloudPrompt()->isVisible());
        QCOMPARE(p->cloudPromptButton()->text(), QStringLiteral("Set passphrase"));
        p->cloudPromptButton()->click();
        CloudPassphraseDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = p->window()->findChild<CloudPassphraseDialog *>()));
        QVERIFY(dialog->asksForNew());
        QCOMPARE(dialog->passphraseField()->echoMode(), QLineEdit::Password);
        // Five letters, the same in both fields, so the length rule alone can refuse them.
        dialog->passphraseField()->setText(QStringLiteral("short"));
        dialog->repeatField()->setText(QStringLiteral("short"));
        dialog->saveButton()->click();
        QTRY_COMPARE(dialog->errorText(), QStringLiteral("Use at least 8 characters."));
        // Both are 15 characters long and differ in the last word, so the length rule passes and
        // the comparison is what refuses them.
        dialog->passphraseField()->setText(QStringLiteral("long enough one"));
        dialog->repeatField()->setText(QStringLiteral("long enough two"));
        dialog->saveButton()->click();
        QTRY_COMPARE(dialog->errorText(), QStringLiteral("The two passphrases differ."));
        // Neither refusal may have set up a key, so the vault still asks for its first passphrase.
        QCOMPARE(_vault->cloudLock(), SecureCredentialsService::CloudLock::needsNewPassphrase);
        // Signing out takes the question away.
        dialog->reject();
        // No token means signed out. The panel must follow by itself, as nothing here tells it to
        // refresh.
        _vault->setAuthToken(std::nullopt);
        QTRY_VERIFY(p->cloudPrompt()->isHidden());
    }

    // The passphrase prompt at two window widths, light and dark, Korean and English.
    void passphraseScreenshots()
    {
        const QString dir = qEnvironmentVariable("ZARVO_SHOT_DIR");
        if (dir.isEmpty())
            QSKIP("set ZARVO_SHOT_DIR to save the pictures");
        add(QStringLiteral("네이버 메인 계정"), QStringLiteral("naver.com"), QStringLiteral("kim.minsu"),
            QStringLiteral("s3cret-pass"));
        _vault->setAccount(QStringLiteral("a@example.com"));
        _vault->setAuthToken(QStringLiteral("token"));
        // Brings the vault to the state in which the panel shows its passphrase prompt. It lasts
        // through the loops because no passphrase is ever accepted in them.
        QCoro::waitFor(_vault->syncToCloud());
        // Two widths, two themes and two languages make eight rounds with two pictures each, 16
        // files in all.
        for (const int width : {600, 1440}) {
            for (const bool dark : {false, true}) {
                for (const bool korean : {true, false}) {
                    // Flag, style and window palette are switched together, before the window is
                    // shown; a stale one would mix light and dark in one picture.
                    AppTheme::isDark = dark;
                    ZarvoStyle::install(dark);
                    QWidget window;
                    window.setPalette(AppTheme::current(dark).palette());
                    window.setAutoFillBackground(true);
                    window.resize(width, 800);
                    window.show();
                    QVERIFY(QTest::qWaitForWindowExposed(&window));
                    auto *vault = CredentialsVaultDialog::showVault(&window, *_vault, korean);
                    QTRY_VERIFY(vault->panel()->cloudPrompt()->isVisible());
                    // Gives the dialog time to settle and paint before the grab.
                    QTest::qWait(200);
                    // Becomes part of the file name, for example 600_dark_ko, so no round
                    // overwrites another's picture.
                    const QString tag = QStringLiteral("%1_%2_%3").arg(width).arg(dark ? "dark" : "light", korean ? "ko" : "en");
                    QVERIFY(window.grab().save(dir + QStringLiteral("/vault_prompt_") + tag + QStringLiteral(".png")));
                    CloudPassphraseDialog *ask = vault->panel()->openPassphraseDialog();
                    ask->passphraseField()->setText(QStringLiteral("short"));
                    ask->repeatField()->setText(QStringLiteral("short"));
                    // Refused because "short" has five letters; the dialog stays open, and the
                    // second picture shows the error.
                    ask->save();
                    QTest::qWait(200);
                    QVERIFY(window.grab().save(dir + QStringLiteral("/vault_passphrase_") + tag + QStringLiteral(".png")));
                    ask->reject();
                    vault->reject();
                    // Lets the rejected dialogs finish closing before their window leaves the
                    // scope.
                    QTest::qWait(50);
                }
            }
        }
        AppTheme::isDark = false;
        // cleanup() puts the flag back but not the style, so the light style is installed again
        // here.
        ZarvoStyle::install(false);
    }

    // The change and start-over dialogs at two widths, light and dark,
    // Korean and English; only with ZARVO_SHOT_DIR.
    void passphraseChangeScreenshots()
    {
        const QString dir = qEnvironmentVariable("ZARVO_SHOT_DIR");
        if (dir.isEmpty())
            QSKIP("set ZARVO_SHOT_DIR to save the pictures");
        DevServerFixture server;
        QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
        const QString account = QStringLiteral("a@example.com");
        // Three logins only the copy holds, sealed under a passphrase this device lost.
        QVERIFY(plantSealedCopy(server.server(), account, {QStringLiteral("x1"), QStringLiteral("x2"), QStringLiteral("x3")}));
        _vault->setBaseUrl(server.baseUrl());
        _vault->setAccount(account);
        add(QStringLiteral("네이버 메인 계정"), QStringLiteral("naver.com"), QStringLiteral("kim.minsu"), QStringLiteral("s3cret-pass"));
        // From here on the vault can reach the planted copy, which the start-over dialog needs for
        // its count. No key is set yet, so the copy stays closed to this device.
        _vault->setAuthToken(issueToken(server.server(), account));
        for (const int width : {600, 1440}) {
            for (const bool dark : {false, true}) {
                for (const bool korean : {true, false}) {
                    AppTheme::isDark = dark;
                    ZarvoStyle::install(dark);
                    QWidget window;
                    window.setPalette(AppTheme::current(dark).palette());
                    window.setAutoFillBackground(true);
                    window.resize(width, 800);
                    window.show();
                    QVERIFY(QTest::qWaitForWindowExposed(&window));
                    auto *vault = CredentialsVaultDialog::showVault(&window, *_vault, korean);
                    const QString tag = QStringLiteral("%1_%2_%3").arg(width).arg(dark ? "dark" : "light", korean ? "ko" : "en");
                    // Opened directly, since the panel offers the change only while this device
                    // has a key, and that is set after these rounds.
                    CloudPassphraseDialog *change = vault->panel()->openChangePassphraseDialog();
                    change->currentField()->setText(kSharedPassphrase);
                    // A weak passphrase on purpose, so that the picture shows the reason below the
                    // field.
                    change->passphraseField()->setText(QStringLiteral("12345678"));
                    change->repeatField()->setText(QStringLiteral("12345678"));
                    QTest::qWait(200);
                    QVERIFY(window.grab().save(dir + QStringLiteral("/vault_change_") + tag + QStringLiteral(".png")));
                    change->reject();
                    CloudPassphraseDialog *startOver = vault->panel()->openStartOverDialog();
                    // Save becomes available once the dialog has found out what would be lost, so
                    // the picture is not taken while the warning is still missing.
                    QTRY_VERIFY_WITH_TIMEOUT(startOver->saveButton()->isEnabled(), kWaitMs);
                    startOver->passphraseField()->setText(QStringLiteral("river quartz lantern 42"));
                    QTest::qWait(200);
                    QVERIFY(window.grab().save(dir + QStringLiteral("/vault_start_over_") + tag + QStringLiteral(".png")));
                    startOver->reject();
                    vault->reject();
                    QTest::qWait(50);
                }
            }
        }
        // With this device's key in place the panel offers the change.
        _vault->setCloudKey(sharedKey());
        // Two more pictures, light and 600 wide, one for each language. With the 16 from the loops
        // that makes 18 files.
        for (const bool korean : {true, false}) {
            AppTheme::isDark = false;
            ZarvoStyle::install(false);
            QWidget window;
            window.setPalette(AppTheme::current(false).palette());
            window.setAutoFillBackground(true);
            window.resize(600, 800);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            auto *vault = CredentialsVaultDialog::showVault(&window, *_vault, korean);
            QTRY_VERIFY(vault->panel()->passphraseRow()->isVisible());
            QTest::qWait(200);
            QVERIFY(window.grab().save(dir + QStringLiteral("/vault_passphrase_row_") + (korean ? u"ko" : u"en")
                                       + QStringLiteral(".png")));
            vault->reject();
            QTest::qWait(50);
        }
        AppTheme::isDark = false;
        ZarvoStyle::install(false);
    }

    // Pictures for a look by eye, light and dark, Korean and English.
    void screenshots()
    {
        const QString dir = qEnvironmentVariable("ZARVO_SHOT_DIR");
        if (dir.isEmpty())
            QSKIP("set ZARVO_SHOT_DIR to save the pictures");
        // The three entries stretch the layout in different ways: one with notes and a tag, one
        // whose label is too long for the card, and one with nothing but a long password.
        add(QStringLiteral("네이버 메인 계정"), QStringLiteral("naver.com"), QStringLiteral("kim.minsu"),
            QStringLiteral("s3cret-pass"), QStringLiteral("2FA 백업 코드는 금고 서랍"), {QStringLiteral("개인")});
        add(QStringLiteral("Company mail with a label long enough to be cut at the end"), QStringLiteral("mail.example.com"),
            QStringLiteral("minsu.kim@example.com"), QStringLiteral("pw"));
        add(QStringLiteral("Wi-Fi"), std::nullopt, std::nullopt, QStringLiteral("a-very-long-wifi-password"));
        // Four rounds of theme and language with three pictures each, for the list, the editor and
        // the delete question; the empty state at the end makes 13.
        for (const bool dark : {false, true}) {
            for (const bool korean : {true, false}) {
                AppTheme::isDark = dark;
                ZarvoStyle::install(dark);
                QWidget window;
                window.setPalette(AppTheme::current(dark).palette());
                window.setAutoFillBackground(true);
                window.resize(900, 700);
                window.show();
                QVERIFY(QTest::qWaitForWindowExposed(&window));
                auto *dialog = CredentialsVaultDialog::showVault(&window, *_vault, korean);
                QTRY_COMPARE(dialog->panel()->cards().size(), 3);
                // One card is opened so that the picture shows a readable password next to masked
                // ones.
                dialog->panel()->cards().first()->setRevealed(true);
                QTest::qWait(200);
                const QString tag = QStringLiteral("%1_%2").arg(dark ? "dark" : "light", korean ? "ko" : "en");
                QVERIFY(window.grab().save(dir + QStringLiteral("/vault_") + tag + QStringLiteral(".png")));
                CredentialEditorDialog *editor = dialog->panel()->openEditor(_vault->entries().first());
                QTest::qWait(200);
                QVERIFY(window.grab().save(dir + QStringLiteral("/vault_editor_") + tag + QStringLiteral(".png")));
                editor->reject();
                CredentialDeleteDialog *ask = dialog->panel()->confirmDelete(_vault->entries().first());
                QTest::qWait(200);
                QVERIFY(window.grab().save(dir + QStringLiteral("/vault_delete_") + tag + QStringLiteral(".png")));
                // Rejecting keeps the entry, which the next rounds and their count of three cards
                // depend on.
                ask->reject();
                dialog->reject();
                QTest::qWait(50);
            }
        }
        // The empty state.
        QCoro::waitFor(_vault->deleteEntry(_vault->entries().at(0).id));
        // Index 0 again, not 1: each deletion moves the remaining entries forward, so the first
        // place holds the next one to go.
        QCoro::waitFor(_vault->deleteEntry(_vault->entries().at(0).id));
        QCoro::waitFor(_vault->deleteEntry(_vault->entries().at(0).id));
        AppTheme::isDark = false;
        QWidget window;
        window.resize(900, 700);
        window.show();
        CredentialsVaultDialog::showVault(&window, *_vault, true);
        QTest::qWait(200);
        QVERIFY(window.grab().save(dir + QStringLiteral("/vault_empty_light_ko.png")));
    }
};

// Supplies main() with a QApplication, which the widgets, the clipboard and the styles need. The
// .moc include must come after the class, as its Q_OBJECT stands in a .cpp file.
QTEST_MAIN(TestCredentialsVaultPanel)
#include "test_credentials_vault_panel.moc"
