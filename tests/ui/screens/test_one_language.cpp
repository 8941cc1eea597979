/*
 * Opens the app's real windows, dialogs and chat in English and Korean and fails when a readable
 * text is in the other language, a control has no spoken name, or the keyboard focus lands in the
 * wrong place. A data row picks the language, a fixture supplies the signed-in provider, and
 * expectOneLanguage() paints the widget into a TextCatcher and passes the strings through
 * wrongLanguage(). The user's own words come from content() and are exempt, so sample data must
 * match that list. Widgets are declared after the fixture so they die before the provider they
 * use. The clock, palette and AppTheme::isDark are process-wide and must be restored.
 */
#include "backend_fixture.h"
#include "ai_replies.h"
#include "browser_routes.h"

#include "app/start_failure_dialog.h"
#include "l10n/korean_particles.h"
#include "providers/workspace/workspace_controller.h"
#include "app/zarvo_app.h"
#include "models/credential_entry.h"
#include "models/cycle_task.h"
#include "models/task_item.h"
#include "providers/browser/browser_agent_controller.h"
#include "providers/cycles/cycle_controller.h"
#include "services/agent/approval_gate.h"
#include "services/agent/local_agent_runtime.h"
#include "services/ai/zarvo_api_client.h"
#include "services/vault/secure_credentials_service.h"
#include "widgets/chat/ai_chat_bar.h"
#include "widgets/chat/chat_item_model.h"
#include "widgets/chat/chat_message_list.h"
#include "widgets/chat/chat_input_row.h"
#include "widgets/common/removal_undo_notice.h"
#include "widgets/common/tap_box.h"
#include "widgets/common/zarvo_style.h"
#include "providers/chat/chat_controller.h"
#include "services/chat/user_error_text.h"
#include "providers/home/home_controller.h"
#include "screens/home_screen.h"
#include "screens/login_screen.h"
#include "utils/clock.h"
#include "widgets/board/expired_task_dialog.h"
#include "widgets/board/task_detail_dialog.h"
#include "theme/app_theme.h"
#include "widgets/calendar/alarm_dialog.h"
#include "widgets/chat/bookmark_dialog.h"
#include "widgets/onboarding/onboarding_overlay.h"
#include "widgets/briefing/morning_briefing_overlay.h"
#include "providers/briefing/briefing_controller.h"
#include "providers/onboarding/onboarding_controller.h"
#include "widgets/settings/usage_guide_dialog.h"
#include "widgets/vault/cloud_passphrase_dialog.h"
#include "widgets/vault/credential_editor_dialog.h"
#include "widgets/vault/credentials_vault_panel.h"
#include "widgets/settings/settings_panel.h"
#include "widgets/settings/settings_tiles.h"
#include "widgets/workspace/workspace_dialog.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QApplication>
#include <QMessageBox>
#include <QAbstractButton>
#include <QPushButton>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEngine>
#include <QPaintDevice>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>

#include <memory>

namespace {

// A paint device that keeps the text painted on it and draws nothing else:
// rendering a window on it yields every text the user would read there,
// whether a label holds it or a widget paints it itself.
class TextCatcher : public QPaintDevice
{
public:
    // The size is what metric() reports as the device's width and height, so it has to be the size
    // of the widget that will be rendered.
    explicit TextCatcher(QSize size)
        : _size(size)
    {
    }
    // A painter must have ended before its device goes away; the assertion stops a debug build
    // when a render left one active.
    ~TextCatcher() override { Q_ASSERT(!paintingActive()); }

    // Painting goes through a const device but still adds to the engine's list, which is why
    // `_engine` is mutable.
    QPaintEngine *paintEngine() const override { return &_engine; }
    // Gives the strings in painting order, duplicates included. One sentence on screen can arrive
    // as several strings, because Qt hands over wrapped lines and runs of different scripts
    // separately.
    QStringList texts() const { return _engine.texts; }

protected:
    // Describes a plain 96 dpi display with a pixel ratio of 1, so the widgets paint their texts
    // here as on an unscaled screen, whatever display the test runs on.
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return _size.width();
        case PdmHeight:
            return _size.height();
        case PdmWidthMM:
            // An inch is 25.4 mm and holds 96 pixels, so mm = px * 254 / 960 in whole numbers: a
            // width of 960 gives 254, and 1280 gives 338 after the division cuts off the rest.
            return _size.width() * 254 / 960;
        case PdmHeightMM:
            return _size.height() * 254 / 960;
        case PdmNumColors:
            return 0x7fffffff;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            // Qt divides this metric by the scale to get a fractional ratio, so returning the
            // scale itself means exactly 1.0, in agreement with the case above.
            return int(QPaintDevice::devicePixelRatioFScale());
        }
        return 0;
    }

private:
    class Engine : public QPaintEngine
    {
    public:
        // AllFeatures tells QPainter that nothing has to be emulated, so gradients, transforms and
        // the like are not turned into other drawing calls first.
        Engine()
            : QPaintEngine(QPaintEngine::AllFeatures)
        {
        }
        // QPainter gives up when begin() returns false and would then deliver no text, so both
        // ends report success although there is nothing to open or close.
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState &) override {}
        // Images are dropped, so a text that was drawn into a pixmap beforehand is not collected;
        // it counts once the widget paints it directly.
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
        void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
        // Where texts are collected: the position, font and colour are ignored, so a text painted
        // in the background colour counts as readable too.
        void drawTextItem(const QPointF &, const QTextItem &item) override { texts << item.text(); }
        Type type() const override { return QPaintEngine::User; }

        // Nothing clears this list, so a new reading needs a new TextCatcher, as readableTexts()
        // makes on each call.
        QStringList texts;
    };

    QSize _size;
    mutable Engine _engine;
};

// What the user can read in `root`: what it paints, plus the texts that show
// only on hover or when a field is empty.
QStringList readableTexts(QWidget *root)
{
    TextCatcher catcher(root->size());
    // DrawChildren makes the tree below `root` paint as well; the window background is left out
    // because it carries no text. Widgets that are windows of their own are not part of this
    // rendering.
    root->render(&catcher, QPoint(), QRegion(), QWidget::DrawChildren);
    QStringList texts = catcher.texts();
    for (QWidget *w : root->findChildren<QWidget *>()) {
        // isVisibleTo() asks whether the widget would show if `root` did. Hidden pages and closed
        // panels are skipped, and the answer does not depend on `root` itself being on screen.
        if (!w->isVisibleTo(root))
            continue;
        texts << w->toolTip() << w->accessibleName();
        // A placeholder is painted while its field is empty and a closed combo box paints its
        // current item alone, so these texts are asked from the widgets instead of the painter.
        if (auto *edit = qobject_cast<QLineEdit *>(w))
            texts << edit->placeholderText();
        else if (auto *edit = qobject_cast<QTextEdit *>(w))
            texts << edit->placeholderText();
        else if (auto *edit = qobject_cast<QPlainTextEdit *>(w))
            texts << edit->placeholderText();
        else if (auto *box = qobject_cast<QComboBox *>(w))
            for (int i = 0; i < box->count(); ++i)
                texts << box->itemText(i);
    }
    // Widgets without a tooltip or name added empty strings. They must go, because wrongLanguage()
    // takes a text that is part of a user's phrase as the user's, and an empty string is part of
    // any phrase. Removing duplicates keeps the first of each, so the order stays comparable
    // between two readings.
    texts.removeAll(QString());
    texts.removeDuplicates();
    return texts;
}

// The controls in `root` a screen reader could not name: every button and
// every other widget the keyboard reaches, but fields, which their caption
// or placeholder names.
QStringList unnamedControls(QWidget *root)
{
    QStringList unnamed;
    for (QWidget *w : root->findChildren<QWidget *>()) {
        // Hidden and disabled widgets are left out, since the keyboard cannot reach them in this
        // state.
        if (!w->isVisibleTo(root) || !w->isEnabled())
            continue;
        const bool button = qobject_cast<QAbstractButton *>(w) != nullptr;
        // QTextEdit and QPlainTextEdit are scroll areas themselves; the last test also takes lists
        // and scrolling panes out of the check.
        const bool field = qobject_cast<QLineEdit *>(w) || qobject_cast<QTextEdit *>(w) || qobject_cast<QPlainTextEdit *>(w)
                           || qobject_cast<QComboBox *>(w) || qobject_cast<QAbstractScrollArea *>(w);
        // A button is checked even when it takes no focus. For the rest the Tab bit decides:
        // StrongFocus and WheelFocus contain it and are checked, ClickFocus and NoFocus do not and
        // are passed over.
        if (field || (!button && !(w->focusPolicy() & Qt::TabFocus)))
            continue;
        // The name is read the way a screen reader gets it, so a button with a visible caption
        // passes without an accessible name of its own, while an icon button needs one set. A
        // widget with no accessible interface counts as unnamed.
        QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(w);
        // The object name tells the failure message which control it was; the class name stands in
        // where none was set.
        if (!reader || reader->text(QAccessible::Name).trimmed().isEmpty())
            unnamed << (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName());
    }
    return unnamed;
}

// Matches one Korean character: a whole syllable (AC00 to D7A3) or a single letter of the
// compatibility block (3131 to 318E). It is compiled once and shared by later calls.
const QRegularExpression &hangul()
{
    static const QRegularExpression re(QStringLiteral("[\\x{AC00}-\\x{D7A3}\\x{3131}-\\x{318E}]"));
    return re;
}

// Words that are the same in both languages: names of products and
// services, and the short forms everyone reads as they are.
const QStringList &sameInBothLanguages()
{
    // Words are compared whole and with their case: "Tab" passes in a Korean text, "tab" is
    // reported. A word added here stops counting as English throughout the Korean rows, so a
    // common word would let untranslated texts pass.
    static const QStringList words{
        QStringLiteral("Zarvo"),  QStringLiteral("ZARVO"),  QStringLiteral("AI"),     QStringLiteral("Google"), QStringLiteral("Gmail"),
        QStringLiteral("Outlook"), QStringLiteral("Slack"), QStringLiteral("Notion"), QStringLiteral("Chrome"),
        QStringLiteral("KakaoTalk"), QStringLiteral("Cursor"), QStringLiteral("Claude"), QStringLiteral("Code"),
        QStringLiteral("URL"),    QStringLiteral("PDF"),    QStringLiteral("API"),    QStringLiteral("D"),
        QStringLiteral("AM"),     QStringLiteral("PM"),     QStringLiteral("Ctrl"),   QStringLiteral("Shift"),
        QStringLiteral("Alt"),    QStringLiteral("Enter"),  QStringLiteral("Esc"),    QStringLiteral("Tab"),
        QStringLiteral("Hey"),    QStringLiteral("OK"),     QStringLiteral("Always"), QStringLiteral("on"),
        QStringLiteral("Computer"), QStringLiteral("Use"), QStringLiteral("MCP"),    QStringLiteral("UTC"),
        QStringLiteral("GMT"),    QStringLiteral("KST"),    QStringLiteral("Seoul"),  QStringLiteral("Asia"),
        QStringLiteral("LIVE"),   QStringLiteral("Markdown"), QStringLiteral("Python"), QStringLiteral("KB"),
        QStringLiteral("MB"),     QStringLiteral("GB"),     QStringLiteral("px"),     QStringLiteral("ms"),
        QStringLiteral("ID"),     QStringLiteral("FA"),     QStringLiteral("KO"),     QStringLiteral("EN"),
        QStringLiteral("Print"),  QStringLiteral("PrtSc"),  QStringLiteral("Trello"), QStringLiteral("Samsung"),
        QStringLiteral("Microsoft"), QStringLiteral("Gemini"), QStringLiteral("OpenAI"), QStringLiteral("Naver"),
        // Other products' parts that the Korean texts keep as they are.
        QStringLiteral("Calendar"), QStringLiteral("DB"), QStringLiteral("Composer"),
        // Commands, presets and code the Korean texts quote as examples.
        QStringLiteral("cycle"),
        QStringLiteral("web"),    QStringLiteral("agent"),  QStringLiteral("settings"), QStringLiteral("zustand"),
        QStringLiteral("store"),  QStringLiteral("isDark"), QStringLiteral("IDE"),    QStringLiteral("ask"),
        QStringLiteral("noenter"),
    };
    return words;
}

// A text in the wrong language for `korean`, or nothing.
QString wrongLanguage(const QString &text, bool korean, const QStringList &content)
{
    // Cursor's own mode names, with its keys on the machine that runs it.
    static const QStringList others{QStringLiteral("Agent (⌘I)"), QStringLiteral("Chat (⌘L)")};
    // Compared as whole texts: "Agent" and "Chat" with a capital are not in the shared word list,
    // so without this exemption the Korean rows would report both mode names.
    if (others.contains(text))
        return {};
    // The test runs both ways. A text that holds the user's words, such as a notice quoting a page
    // name, is exempt as a whole, and so is a piece of them, such as one line of a wrapped memo.
    // Entries should therefore be distinctive: a short one would exempt many texts of the app.
    for (const QString &own : content)
        if (text.contains(own) || own.contains(text))
            return {};
    // For English one Korean character anywhere is enough, and the whole text is returned so that
    // the message shows where it stands.
    if (!korean)
        return text.contains(hangul()) ? text : QString();
    // Addresses, file paths and key names read the same in any language.
    static const QRegularExpression addresses(
        QStringLiteral("(https?://\\S*|[\\w.+-]+@[\\w.-]+|[\\w-]+(\\.[\\w-]+)+|~?/[\\w./-]+|@\\w+)"));
    // The addresses are cut from a copy, so the text reported later is still complete.
    // "example.com 열기" leaves " 열기" and passes, while the domain's letters would otherwise be
    // taken for English words.
    QString rest = text;
    rest.remove(addresses);
    // Single letters do not count: "Ctrl+K" gives just "Ctrl", which is in the shared list, and
    // "D-1" gives nothing.
    static const QRegularExpression words(QStringLiteral("[A-Za-z]{2,}"));
    for (auto it = words.globalMatch(rest); it.hasNext();) {
        const QString word = it.next().captured();
        if (!sameInBothLanguages().contains(word))
            return text;
    }
    // A text without any Korean also ends here when it has no foreign word, such as "12:30" or a
    // bare number.
    return {};
}

// Lets pending layout work finish. Laying out one widget can post a new request for another, hence
// several rounds. It does not wait for time to pass, so animations need a qWait() as well.
void settle()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
}

// A task due on 16 December at 18:00, which is 32 hours after the clock that init() pins.
TaskItem sampleTask(bool korean)
{
    TaskItem task;
    task.id = QStringLiteral("t1");
    // These phrases must stay equal to the fourth entry of content(), or the dialogs that show the
    // task would be reported in the Korean rows.
    task.rawText = task.displayText = korean ? QStringLiteral("보고서 초안 보내기") : QStringLiteral("Send the report draft");
    task.priority = TaskPriority::deadline;
    task.deadline = QDateTime(QDate(2026, 12, 16), QTime(18, 0));
    return task;
}

} // namespace

// Qt Test runs a slot `name_data()` first and then `name()` once per row. The static helpers are
// not slots, so they are not run as tests. Rows are named by language and case, which lets one be
// run alone, for instance `homeScreen:"ko settings"`.
class TestOneLanguage : public QObject
{
    Q_OBJECT

private:
    // The user's own words in this test, in the language under test: they
    // may show anywhere and are not the app's texts.
    static QStringList content(bool korean)
    {
        // Positions matter: entries 0 and 1 become the memo's two lines, 2 names the cycle, 3 is
        // the sample task's text. "Page 1" has an effect where the English list is added to a
        // Korean reading, as chatNamesFollowTheLanguage() does. Insert new phrases at the end.
        return korean ? QStringList{QStringLiteral("회의 준비"), QStringLiteral("보고서 마감 내일까지"),
                                    QStringLiteral("아침 뉴스 요약"), QStringLiteral("보고서 초안 보내기"),
                                    QStringLiteral("kim@example.com")}
                      : QStringList{QStringLiteral("Prepare the meeting"), QStringLiteral("Report due tomorrow"),
                                    QStringLiteral("Morning news digest"), QStringLiteral("Send the report draft"),
                                    QStringLiteral("kim@example.com"), QStringLiteral("Page 1")};
    }

    // Builds the provider with one memo page of two lines and one cycle that has already run, then
    // switches it to the language under test. The caller owns the result and must keep it longer
    // than any widget built on it.
    static std::unique_ptr<WorkspaceFixture> fixture(bool korean)
    {
        const QStringList memo = content(korean).mid(0, 2);
        const QString cycleName = content(korean).at(2);
        // The callback refers to `memo` and `cycleName` by reference, so it can be used no longer
        // than this function runs.
        auto f = std::make_unique<WorkspaceFixture>(QStringList{memo.join(QLatin1Char('\n'))},
                                                    [&](PreferenceStore &store) {
                                                        // The cycle's name is used for both text arguments,
                                                        // so whichever of them a screen shows is covered by
                                                        // content().
                                                        CycleTask c = CycleTask::make(
                                                            QStringLiteral("a"), cycleName, cycleName,
                                                            CycleFrequency::daily, 1, QStringLiteral("09:00"));
                                                        // A run's result in Markdown, made of the user's words.
                                                        c.lastResult = QStringLiteral("## ") + cycleName
                                                                       + QStringLiteral("\n- ") + memo.at(0)
                                                                       + QStringLiteral("\n- ") + memo.at(1);
                                                        c.lastSuccess = true;
                                                        // One hour before the pinned clock and on the
                                                        // cycle's own daily time of 09:00, so the card can
                                                        // show a finished run of the same day, with the
                                                        // duration of 4.2 seconds set below.
                                                        c.lastRunAt = QDateTime(QDate(2026, 12, 15), QTime(9, 0));
                                                        c.lastExecutionMs = 4200;
                                                        // The list is stored under a key made for this
                                                        // account, so the email has to be the one the
                                                        // fixture works with.
                                                        store.setString(AccountKey::forAccount(
                                                                            QStringLiteral("zarvo_cycle_tasks"),
                                                                            WorkspaceFixture::kEmail),
                                                                        CycleTask::encodeList({c}));
                                                    });
        f->p().setLocale(korean ? AppLocale::ko : AppLocale::en);
        // The seeded cycle is loaded by hand, after the language is set and before a test builds
        // its screen.
        f->p().cycles()._loadCycleTasks();
        return f;
    }

    // Fails the test when `root` shows a text in the other language. `more` holds further texts
    // that are not the app's, such as replies of outside services. The verification at the end
    // returns from this helper alone: a caller that must not go on after a failure has to ask
    // QTest::currentTestFailed().
    static void expectOneLanguage(QWidget *root, bool korean, const QString &where, const QStringList &more = {})
    {
        // Entrance fades and first analyses add texts for a while: read until
        // two readings agree.
        settle();
        QStringList texts = readableTexts(root);
        // At most 40 pauses of 50 ms, so about two seconds plus the readings themselves. A screen
        // that still changes after that is judged by its last reading instead of hanging the test.
        for (int round = 0; round < 40; ++round) {
            QTest::qWait(50);
            settle();
            const QStringList again = readableTexts(root);
            if (again == texts)
                break;
            texts = again;
        }
        // The wrong texts are gathered before anything fails, so one run names them together with
        // the screen and the language.
        QStringList wrong;
        for (const QString &text : texts)
            if (const QString w = wrongLanguage(text, korean, content(korean) + more); !w.isEmpty())
                wrong << QStringLiteral("\"%1\"").arg(w);
        QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("%1 in %2: %3")
                                                 .arg(where, korean ? QStringLiteral("Korean") : QStringLiteral("English"),
                                                      wrong.join(QStringLiteral(", ")))));
    }

    // A picture as the user sees it: on a display, read back from the display
    // server (popups and native windows included); offscreen, rendered.
    static QPixmap picture(QWidget *window)
    {
        // grab() paints this window and its children, so a popup, being a window of its own, is
        // missing from the offscreen picture.
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            return window->grab();
        // repaint() draws at once instead of queuing an update, so the display server holds the
        // current state when it is read back.
        window->repaint();
        return window->screen()->grabWindow(window->winId());
    }

    // The look the app runs with, set as the app sets it: palette, font and
    // style (thin scroll bars, themed menus) in this brightness.
    static auto appLook(bool dark)
    {
        // The caller must keep the returned guard in a named variable; a discarded one would put
        // the old look back at once. Where a screen is created for the picture, the guard is
        // declared before it, so the screen is gone when the palette changes back.
        AppTheme::isDark = dark;
        // Palette and font have to be copied before the theme is applied, as they would otherwise
        // be the theme's own.
        const QPalette palette = QApplication::palette();
        const QFont font = QApplication::font();
        ZarvoApp::applyApplicationTheme(dark);
        // The guard holds copies, since it outlives this function. Style and brightness are not
        // saved but set to light, which is what later tests start from.
        return qScopeGuard([palette, font] {
            QApplication::setPalette(palette);
            QApplication::setFont(font);
            ZarvoStyle::install(false);
            AppTheme::isDark = false;
        });
    }

private Q_SLOTS:
    // Runs before each row. With the time fixed at 10:00 on 15 December 2026, texts such as
    // "tomorrow" or a countdown are the same on whatever day the tests run.
    void init() { Clock::setSource([] { return QDateTime(QDate(2026, 12, 15), QTime(10, 0)); }); }
    // Qt Test calls this after a failed row too, so a pinned clock does not reach the next one.
    void cleanup() { Clock::setSource({}); }

    // The home screen in each of its states, wide and narrow.
    void homeScreen_data()
    {
        QTest::addColumn<bool>("korean");
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("width");
        const QStringList states{QStringLiteral("board"),       QStringLiteral("cycles"),
                                 QStringLiteral("sorted"),      QStringLiteral("settings"),
                                 QStringLiteral("chats"),       QStringLiteral("bookmarks"),
                                 QStringLiteral("automations"), QStringLiteral("overview")};
        // Eight states at 1280 pixels and five tabs at 560 for each of two languages make 26 rows.
        for (bool korean : {false, true}) {
            for (const QString &state : states)
                QTest::addRow("%s %s", korean ? "ko" : "en", qPrintable(state)) << korean << state << 1280;
            // The tab's number travels inside the state's name, "tab0" to "tab4"; homeScreen()
            // cuts it out again.
            for (int tab = 0; tab < 5; ++tab)
                QTest::addRow("%s narrow tab %d", korean ? "ko" : "en", tab)
                    << korean << QStringLiteral("tab%1").arg(tab) << 560;
        }
    }

    void homeScreen()
    {
        QFETCH(bool, korean);
        QFETCH(QString, state);
        QFETCH(int, width);
        auto f = fixture(korean);
        HomeController &home = f->p().home();
        home.setShowCalendar(true);
        // "board" matches no branch and stays the plain home screen with the calendar. For a tab,
        // mid(3) drops the letters: "tab4" becomes 4.
        if (state == QLatin1String("cycles"))
            home.setCycleView(true);
        else if (state == QLatin1String("sorted"))
            home.toggleSortedView();
        else if (state == QLatin1String("settings"))
            home.setShowSettings(true);
        else if (state == QLatin1String("chats"))
            home.setLeftSidebarTab(0);
        else if (state == QLatin1String("bookmarks"))
            home.setLeftSidebarTab(1);
        else if (state == QLatin1String("automations"))
            home.setLeftSidebarTab(2);
        else if (state == QLatin1String("overview"))
            home.toggleWorkspaceOverview();
        else if (state.startsWith(QLatin1String("tab")))
            home.setMobileTab(state.mid(3).toInt());
        // The state is complete before the screen is built, so it opens straight in that state and
        // not in a passage from another one.
        f->p().notifyListeners();
        HomeScreen screen(f->p());
        screen.resize(width, 820);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        expectOneLanguage(&screen, korean, state);
    }

    // The dialogs, each as it first opens.
    void dialogs_data()
    {
        QTest::addColumn<bool>("korean");
        QTest::addColumn<QString>("dialog");
        // Thirteen dialogs in two languages make 26 rows. A name here needs its branch in
        // dialogs(); without one `shown` stays null and the row fails there.
        const QStringList dialogs{QStringLiteral("task detail"), QStringLiteral("alarm"),
                                  QStringLiteral("expired"),     QStringLiteral("bookmark"),
                                  QStringLiteral("vault"),       QStringLiteral("credential"),
                                  QStringLiteral("usage guide"), QStringLiteral("workspace"),
                                  QStringLiteral("vault dialog"),
                                  QStringLiteral("onboarding"),  QStringLiteral("passphrase change"),
                                  QStringLiteral("start over"),  QStringLiteral("start failure")};
        for (bool korean : {false, true})
            for (const QString &dialog : dialogs)
                QTest::addRow("%s %s", korean ? "ko" : "en", qPrintable(dialog)) << korean << dialog;
    }

    void dialogs()
    {
        QFETCH(bool, korean);
        QFETCH(QString, dialog);
        auto f = fixture(korean);
        // A host of full size: some dialogs are overlays that lie inside their parent, and these
        // need a visible window around them.
        QWidget window;
        window.resize(1280, 820);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const TaskItem task = sampleTask(korean);
        QWidget *shown = nullptr;
        if (dialog == QLatin1String("task detail"))
            shown = new TaskDetailDialog(f->p(), task, &window);
        else if (dialog == QLatin1String("alarm"))
            shown = new AlarmDialog(task, &window);
        else if (dialog == QLatin1String("expired"))
            shown = new ExpiredTaskDialog({task}, &window);
        else if (dialog == QLatin1String("bookmark"))
            shown = new BookmarkDialog(f->p(), &window);
        else if (dialog == QLatin1String("vault"))
            shown = new CredentialsVaultPanel(f->p().credentials(), korean, &window);
        else if (dialog == QLatin1String("vault dialog")) {
            // With a login in it: its card's icon buttons are named too.
            QCoro::waitFor(f->p().credentials().add(CredentialEntry::create(content(korean).at(0), QStringLiteral("example.com"),
                                                                            QStringLiteral("kim@example.com"),
                                                                            QStringLiteral("pw"), std::nullopt, {})));
            // Built after the login has been stored, so its card exists when the names are
            // checked. The login's label is one of the user's phrases and its other readable parts
            // are addresses, so they pass the language check.
            shown = new CredentialsVaultDialog(f->p().credentials(), korean, &window);
        }
        else if (dialog == QLatin1String("passphrase change"))
            shown = new CloudPassphraseDialog(f->p().credentials(), CloudPassphraseDialog::Mode::change, korean, &window);
        else if (dialog == QLatin1String("start over"))
            shown = new CloudPassphraseDialog(f->p().credentials(), CloudPassphraseDialog::Mode::startOver, korean, &window);
        else if (dialog == QLatin1String("credential"))
            shown = new CredentialEditorDialog(std::nullopt, korean, &window);
        else if (dialog == QLatin1String("usage guide"))
            shown = new UsageGuideDialog(korean, false, &window);
        else if (dialog == QLatin1String("workspace"))
            shown = new WorkspaceDialog(f->p(), std::nullopt, &window);
        else if (dialog == QLatin1String("onboarding"))
            shown = new OnboardingOverlay(f->p(), &window);
        else if (dialog == QLatin1String("start failure"))
            shown = StartFailureDialog::create(korean ? AppLocale::ko : AppLocale::en, &window);
        QVERIFY(shown);
        shown->show();
        // A dialog that is a window of its own is missing when its parent is rendered, so it is
        // read directly. An overlay is read through the host window instead.
        expectOneLanguage(shown->isWindow() ? shown : &window, korean, dialog);
        // This looks at the dialog's descendants, not at the host window, so a finding belongs to
        // the dialog under test.
        const QStringList unnamed = unnamedControls(shown);
        QVERIFY2(unnamed.isEmpty(), qPrintable(QStringLiteral("without a name: ") + unnamed.join(QStringLiteral(", "))));
        // Deleted while the fixture and the host window are still alive. When a check above
        // returns early, the host window deletes its child instead.
        delete shown;
    }

    // Korean particles follow the name they come after: 을/를, 이/가 (and
    // 은/는, 과/와) by whether the name's last syllable, as read aloud, ends
    // in a consonant.
    void particles_data()
    {
        // The input carries both forms in one, such as 을(를), and the expected text keeps the right
        // one. Each row fixes one way to find the last sound of the word before it.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("fitted");
        // The closing quote has to be skipped to reach the 2, which ends in a vowel whether it is
        // read 이 or 투, so 를 stays.
        QTest::newRow("name read with a vowel, in quotes")
            << QStringLiteral("페이지 \"Project 2\"을(를) 삭제했어요") << QStringLiteral("페이지 \"Project 2\"를 삭제했어요");
        // The digit is read aloud as 삼, which ends in a consonant, so 을 stays although no Korean
        // syllable is written before the pair.
        QTest::newRow("digit with a final consonant")
            << QStringLiteral("대화 \"채팅 3\"을(를) 삭제했어요") << QStringLiteral("대화 \"채팅 3\"을 삭제했어요");
        QTest::newRow("ten is 십") << QStringLiteral("\"채팅 10\"을(를)") << QStringLiteral("\"채팅 10\"을");
        // In Unicode a syllable has a final consonant when (code - AC00) mod 28 is not 0. For 록,
        // B85D, that is 3165 mod 28 = 1, so 을 stays; for 서 in the next row, C11C, it is 5404 mod
        // 28 = 0, so 를 stays.
        QTest::newRow("hangul with a final consonant") << QStringLiteral("회의 준비 목록을(를)")
                                                        << QStringLiteral("회의 준비 목록을");
        QTest::newRow("hangul without one") << QStringLiteral("보고서을(를)") << QStringLiteral("보고서를");
        QTest::newRow("subject after a consonant") << QStringLiteral("슬랙이(가) 연결됨") << QStringLiteral("슬랙이 연결됨");
        QTest::newRow("subject after a vowel") << QStringLiteral("노트이(가)") << QStringLiteral("노트가");
        QTest::newRow("latin ending in n") << QStringLiteral("Notion이(가) 아직 연결되지 않았어요")
                                           << QStringLiteral("Notion이 아직 연결되지 않았어요");
        // The sound decides, not the spelling: the word ends in the letter e but is said 구글, with
        // a final consonant. The next row is the reverse, a written r that is said 도커 and ends in
        // a vowel.
        QTest::newRow("latin silent e") << QStringLiteral("Google이(가)") << QStringLiteral("Google이");
        QTest::newRow("latin with a vowel sound") << QStringLiteral("Docker이(가)") << QStringLiteral("Docker가");
        // The other two pairs, both after a vowel: 사과 takes 는 and 배 takes 와.
        QTest::newRow("topic and with") << QStringLiteral("사과은(는) 배과(와)") << QStringLiteral("사과는 배와");
        // The pair has to touch the word. After a space it is left as it came, since both forms
        // are still correct to read.
        QTest::newRow("after a space stays a pair") << QStringLiteral("\"X\" 을(를) 등록했어요")
                                                    << QStringLiteral("\"X\" 을(를) 등록했어요");
        // A sign has no reading to go by, so the text keeps the pair and no form is guessed.
        QTest::newRow("after a sign stays a pair") << QStringLiteral("😀을(를)") << QStringLiteral("😀을(를)");
        // Each pair looks at its own word: 책 ends in a consonant and takes 을, 친구 ends in a vowel
        // and takes 가.
        QTest::newRow("two pairs") << QStringLiteral("책을(를) 친구이(가)") << QStringLiteral("책을 친구가");
        QTest::newRow("english untouched") << QStringLiteral("Page \"Project 2\" deleted")
                                           << QStringLiteral("Page \"Project 2\" deleted");
    }

    void particles()
    {
        QFETCH(QString, text);
        // QTEST compares the result with this row's value in the column of the given name.
        QTEST(KoreanParticles::fit(text), "fitted");
    }

    // The undo notice after a page is deleted names it with one particle.
    void undoNoticeParticle()
    {
        auto f = fixture(true);
        // With a second page added, one is left when the first is removed.
        f->p().workspaces().addWorkspace(QString(), std::nullopt);
        HomeScreen screen(f->p());
        screen.resize(1280, 820);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        // The first page, "Page 1", holds the memo: its removal waits for an undo.
        f->p().memo().removePageWithUndo(f->p().memo().pages().first().id, true);
        // The notice is found by its object name and the cast is unchecked, so that name must
        // belong to a RemovalUndoNotice.
        auto *notice = static_cast<RemovalUndoNotice *>(screen.findChild<QWidget *>(QStringLiteral("removalUndoNotice")));
        QVERIFY(notice);
        notice->refresh();
        QVERIFY(notice->isVisible());
        // The page stored as "Page 1" is named in Korean here. Its 1 is read 일 and ends in a
        // consonant, so the single particle is 을.
        QCOMPARE(notice->text(), QStringLiteral("페이지 \"페이지 1\"을 삭제했어요"));
    }

    // A new chat takes the next number no chat holds, in either language:
    // never a second "Chat 2" after a delete or a switch of language.
    void chatNumbers()
    {
        auto f = fixture(false);
        ChatController &chat = f->p().chat();
        // The returned tab is not needed: after this call there is a first chat, and the two
        // additions make three.
        chat.currentChatTab();
        chat.addChatTab();
        chat.addChatTab();
        auto titles = [&] {
            QStringList t;
            for (const ChatTabPtr &tab : chat.chatTabs())
                t << tab->title;
            return t;
        };
        QCOMPARE(titles(), (QStringList{"Chat 1", "Chat 2", "Chat 3"}));
        // Removes "Chat 2" by its index. Two chats remain, numbered 1 and 3, and the next is 4:
        // neither the gap at 2 nor the count plus one, which would give a second "Chat 3".
        chat.removeChatTab(1);
        chat.addChatTab();
        QCOMPARE(titles(), (QStringList{"Chat 1", "Chat 3", "Chat 4"}));
        f->p().setLocale(AppLocale::ko);
        // With "Chat 1" gone, 3 and 4 are left. The new Korean title goes on with 5, so the
        // English titles are counted as well, and the stored titles stay as they were made.
        chat.removeChatTab(0);
        chat.addChatTab();
        QCOMPARE(titles(), (QStringList{"Chat 3", "Chat 4", QStringLiteral("채팅 5")}));
        chat.addChatTab();
        const QStringList all = titles();
        QCOMPARE(all.last(), QStringLiteral("채팅 6"));
        // A set drops equal titles, so equal sizes prove that no two chats share one.
        QCOMPARE(QSet<QString>(all.cbegin(), all.cend()).size(), all.size());
    }

    // Chats the app named follow a switch of language as pages do: made in
    // English, they read in Korean after the switch, in the tabs and in the
    // sidebar's list.
    void chatNamesFollowTheLanguage()
    {
        auto f = fixture(false);
        ChatController &chat = f->p().chat();
        chat.currentChatTab();
        // The second chat gets its English name before the switch; that name is the one looked for
        // in Korean below.
        chat.addChatTab();
        f->p().setLocale(AppLocale::ko);
        f->p().home().setLeftSidebarTab(0);
        f->p().notifyListeners();
        HomeScreen screen(f->p());
        screen.resize(1280, 820);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        // The memo holds the user's English words; they stay as written.
        expectOneLanguage(&screen, true, QStringLiteral("chats made in English"), content(false));
        // The language check would also pass if the chat were not shown at all, so the translated
        // name itself has to be found.
        const QStringList texts = readableTexts(&screen);
        QVERIFY2(texts.contains(QStringLiteral("채팅 2")), qPrintable(texts.join(QStringLiteral(" | "))));
        f->p().setLocale(AppLocale::en);
        f->p().notifyListeners();
        // The same screen is read again without being rebuilt, so it must follow a change of
        // language while it is open.
        expectOneLanguage(&screen, false, QStringLiteral("chats after the switch back"));
    }

    // The language badge ("EN" / "KO") says which language is on and
    // nothing more: no button, no focus, no hand pointer, no frame or fill
    // that would make it look pressable, wide and narrow, in both themes.
    void languageBadgeIsNoButton_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("dark");
        for (int width : {560, 1280})
            for (bool dark : {false, true})
                QTest::addRow("%d %s", width, dark ? "dark" : "light") << width << dark;
    }

    void languageBadgeIsNoButton()
    {
        QFETCH(int, width);
        QFETCH(bool, dark);
        auto f = fixture(false);
        // The global is first brought in line with this fixture's own setting, since it may still
        // hold another test's. The provider can just be toggled here, so it is compared before it
        // is changed.
        AppTheme::isDark = f->p().isDarkMode();
        if (f->p().isDarkMode() != dark)
            f->p().toggleDarkMode();
        const auto look = appLook(dark);
        HomeScreen screen(f->p());
        screen.resize(width, 820);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        settle();
        // More than one badge may carry this name, so the one visible at this width is taken.
        QLabel *badge = nullptr;
        for (QLabel *l : screen.findChildren<QLabel *>(QStringLiteral("languageBadge")))
            if (l->isVisible())
                badge = l;
        QVERIFY(badge);
        QCOMPARE(badge->text(), QStringLiteral("EN"));
        QCOMPARE(badge->focusPolicy(), Qt::NoFocus);
        // A widget without a cursor of its own answers with its parent's, so a hand pointer set on
        // the bar around the badge would fail here as well.
        QCOMPARE(badge->cursor().shape(), Qt::ArrowCursor);
        // Its corners show the bar behind it: nothing drawn around the letters.
        const QImage shot = screen.grab().toImage();
        // The badge's place is translated into the screen's coordinates and used as pixel
        // positions, which fits a picture with a pixel ratio of 1.
        const QPoint at = badge->mapTo(&screen, QPoint(0, 0));
        // The reference colour lies two pixels left of the badge at half its height. For a badge
        // of 24 by 16 the corners compared with it are (1,1), (22,1), (1,14) and (22,14), one
        // pixel inside, where a frame or fill would show.
        const QColor beside = shot.pixelColor(at + QPoint(-2, badge->height() / 2));
        for (const QPoint corner : {QPoint(1, 1), QPoint(badge->width() - 2, 1), QPoint(1, badge->height() - 2),
                                    QPoint(badge->width() - 2, badge->height() - 2)})
            QCOMPARE(shot.pixelColor(at + corner), beside);
    }

    // The guide answers the keyboard: Next has the focus on every step,
    // Enter and Right go on, Left goes back, Tab stays on the card's own
    // buttons, Enter on the last step starts, Escape skips; the focus goes
    // back to the field the user was in.
    void guideKeys_data()
    {
        QTest::addColumn<bool>("korean");
        QTest::newRow("en") << false;
        QTest::newRow("ko") << true;
    }

    void guideKeys()
    {
        QFETCH(bool, korean);
        auto f = fixture(korean);
        OnboardingController &guide = OnboardingController::of(f->p());
        QWidget window;
        window.resize(1000, 760);
        auto *field = new QLineEdit(&window);
        window.show();
        // The window must be active and not just visible, as QApplication::focusWidget() is null
        // while none of the application's windows has the focus.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        field->setFocus();
        // The guide is run through twice with the same controller, first finished with Enter and
        // then left with Escape.
        for (bool escape : {false, true}) {
            guide.startOnboarding();
            auto *overlay = new OnboardingOverlay(f->p(), &window);
            // The overlay is in no layout, so it gets the window's size by hand.
            overlay->resize(window.size());
            overlay->show();
            // Polled, because the focus may arrive some time after the overlay is shown. Without
            // this wait the first key could go to the field below.
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(overlay->primaryButton()));
            QCOMPARE(overlay->stepIndex(), 0);
            if (const QString folder = qEnvironmentVariable("ZARVO_SHOT_DIR"); !folder.isEmpty() && !escape) {
                settle();
                QVERIFY(window.grab().save(QDir(folder).filePath(
                    QStringLiteral("guide-first-step-focused-%1.png").arg(korean ? QStringLiteral("ko") : QStringLiteral("en")))));
            }
            // The focused button shows it: a ring that leaves with the focus.
            for (QWidget *button : {static_cast<QWidget *>(overlay->primaryButton()), static_cast<QWidget *>(overlay->skipButton())}) {
                button->setFocus();
                // A picture with the focus and one after it moved to the other button must differ;
                // equal pictures would mean that the user cannot see where the focus is.
                const QImage focused = button->grab().toImage();
                (button == overlay->primaryButton() ? static_cast<QWidget *>(overlay->skipButton()) : overlay->primaryButton())->setFocus();
                QVERIFY2(button->grab().toImage() != focused, qPrintable(button->objectName()));
            }
            overlay->primaryButton()->setFocus();
            // Keys go to whichever widget has the focus, as real ones do. A key the button ignores
            // travels up to its parents, so this checks the path from button to guide too.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QCOMPARE(overlay->stepIndex(), 1);
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(overlay->primaryButton()));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
            QCOMPARE(overlay->stepIndex(), 2);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
            // Going back to step 1 and not to 0 leaves a step in which Back can be reached, which
            // the round of Tabs below relies on.
            QCOMPARE(overlay->stepIndex(), 1);
            // Tab goes round Back, Next and Skip, never to the field below.
            QSet<QWidget *> visited;
            // Three buttons form the ring, so four Tabs visit each of them and wrap round once. If
            // the field below were in the chain, it would turn up in the set.
            for (int i = 0; i < 4; ++i) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                visited.insert(QApplication::focusWidget());
            }
            QCOMPARE(visited, (QSet<QWidget *>{static_cast<QWidget *>(overlay->backButton()), overlay->primaryButton(), overlay->skipButton()}));
            if (escape) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            } else {
                // Four Tabs in a ring of three end one button past the start, so the focus is put
                // back before the keys go on.
                overlay->primaryButton()->setFocus();
                // Steps count from 0, so kStepCount - 1 is the last one, where Enter finishes the
                // guide instead of moving on.
                while (overlay->stepIndex() < OnboardingOverlay::kStepCount - 1)
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
                QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(overlay->primaryButton()));
                // Key_Enter is the key of the number pad and Key_Return the one used at the start,
                // so both are covered.
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
            }
            QVERIFY(!guide.onboardingActive());
            // Hiding the overlay has to hand the focus back to the field; this is checked before
            // the overlay is deleted.
            overlay->hide();
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(field));
            delete overlay;
        }
    }

    // The morning briefing takes the focus on its confirm button; Escape
    // closes it like the button, and the focus goes back.
    void briefingKeys()
    {
        auto f = fixture(false);
        // With the voice on, the card has a listen button beside confirm.
        f->p().briefing().toggleVoiceBriefing();
        f->p().briefing().setStateForTests(true, false, QStringLiteral("Hello."), false);
        QWidget window;
        window.resize(1000, 760);
        auto *field = new QLineEdit(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        field->setFocus();
        auto *overlay = new MorningBriefingOverlay(f->p(), &window);
        overlay->resize(window.size());
        overlay->show();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(overlay->confirmButton()));
        // Taken while confirm has the focus. After one Tab both buttons are compared with these
        // pictures: confirm must have lost its ring and listen must have gained one.
        const QImage confirmFocused = overlay->confirmButton()->grab().toImage();
        const QImage listenUnfocused = overlay->listenButton()->grab().toImage();
        QTest::keyClick(overlay->confirmButton(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(overlay->listenButton()));
        // The focus is seen: a ring on the focused button, none on the other.
        QVERIFY(overlay->confirmButton()->grab().toImage() != confirmFocused);
        QVERIFY(overlay->listenButton()->grab().toImage() != listenUnfocused);
        // Just two buttons are in the ring, so a second Tab has to come back to confirm and not go
        // on to the field below.
        QTest::keyClick(overlay->listenButton(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(overlay->confirmButton()));
        QTest::keyClick(overlay->confirmButton(), Qt::Key_Escape);
        // The controller's flag is polled, as closing need not be finished when the key press
        // returns.
        QTRY_VERIFY(!f->p().briefing().showMorningBriefing());
        overlay->hide();
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(field));
        delete overlay;
    }

    // The vault by keys alone: it opens on its named add button, Enter on
    // that button opens the editor, Return in a field saves the new login,
    // Enter on the focused "Change passphrase" opens its dialog, and
    // Escape closes the vault with the focus back where it was.
    void vaultKeys_data()
    {
        QTest::addColumn<bool>("korean");
        QTest::newRow("en") << false;
        QTest::newRow("ko") << true;
    }

    void vaultKeys()
    {
        QFETCH(bool, korean);
        auto f = fixture(korean);
        QWidget window;
        window.resize(1000, 760);
        auto *field = new QLineEdit(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        field->setFocus();
        // A QPointer turns null when the dialog is deleted, which is how the end of this test sees
        // that the vault is really gone and not merely hidden.
        QPointer<CredentialsVaultDialog> vault = CredentialsVaultDialog::showVault(&window, f->p().credentials(), korean);
        QPushButton *add = vault->panel()->addButton();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(add));
        // The exact name is compared, since a screen reader user has nothing else to tell this
        // button by.
        QCOMPARE(QAccessible::queryAccessibleInterface(add)->text(QAccessible::Name),
                 korean ? QStringLiteral("새 자격 증명 추가") : QStringLiteral("Add credential"));
        QTest::keyClick(add, Qt::Key_Return);
        CredentialEditorDialog *editor = nullptr;
        // The search is inside the polled expression, so it is repeated until the editor exists
        // and is visible; `editor` then holds the last result.
        QTRY_VERIFY((editor = window.findChild<CredentialEditorDialog *>()) && editor->isVisible());
        // While the focus moves, focusWidget() can be null. isAncestorOf() answers false for null,
        // so the poll simply goes on.
        QTRY_VERIFY(editor->isAncestorOf(QApplication::focusWidget()));
        // The text goes into the field that has the focus, not into a named one. So this also
        // checks that the editor starts in the label field and that Tab leads to the next one.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Bank"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("bank.example"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // Waits until the editor object no longer exists; a merely hidden one would still be
        // found.
        QTRY_VERIFY(!window.findChild<CredentialEditorDialog *>());
        QTRY_COMPARE(f->p().credentials().entries().size(), 1);
        QCOMPARE(f->p().credentials().entries().first().label, QStringLiteral("Bank"));
        // With the editor gone the focus must be inside the vault again, or the keys that follow
        // would miss it.
        QTRY_VERIFY(vault->isAncestorOf(QApplication::focusWidget()));

        // The change-passphrase button, whenever it shows, answers Enter too.
        QPushButton *change = vault->panel()->changePassphraseButton();
        // A widget inside a hidden parent cannot take the focus, so the part that holds the button
        // is shown first.
        change->parentWidget()->show();
        change->setFocus();
        QTest::keyClick(change, Qt::Key_Enter);
        QWidget *passphrase = nullptr;
        QTRY_VERIFY((passphrase = window.findChild<CloudPassphraseDialog *>()) && passphrase->isVisible());
        QTRY_VERIFY(passphrase->isAncestorOf(QApplication::focusWidget()));
        // This Escape may close the inner dialog alone; the vault has to survive it and get the
        // focus, as the checks below require.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!window.findChild<CloudPassphraseDialog *>());

        QTRY_VERIFY(vault->isAncestorOf(QApplication::focusWidget()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!vault);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(field));
    }

    // Escape closes the settings panel, and the first Escape after the vault
    // (opened from its row, closed with Escape) closes it too: the focus
    // went back to where it was, not to a widget the keys never reach.
    void settingsEscapeAfterVault()
    {
        auto f = fixture(false);
        QWidget window;
        window.resize(1000, 760);
        // The layout without margins makes the home screen fill the window, as it would when it is
        // the window itself.
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        auto *screen = new HomeScreen(f->p(), &window);
        column->addWidget(screen);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // After a dialog closes, no widget may have the focus. The key then goes to the window,
        // since keyClick() needs a widget to send to.
        const auto escape = [&window] {
            QWidget *to = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
            QTest::keyClick(to, Qt::Key_Escape);
        };
        // The first round closes the settings directly as a baseline; the second does the same
        // after a visit to the vault.
        for (bool throughVault : {false, true}) {
            f->p().home().setShowSettings(true);
            screen->refresh();
            SettingsPanel *panel = nullptr;
            QTRY_VERIFY((panel = screen->findChild<SettingsPanel *>()) && panel->isVisible());
            if (throughVault) {
                // May be null when nothing has the focus. After the vault closes, the focus has to
                // be the same as here, null included.
                QWidget *before = QApplication::focusWidget();
                QTest::mouseClick(panel->prefRow(QStringLiteral("vault")), Qt::LeftButton);
                QWidget *vault = nullptr;
                QTRY_VERIFY((vault = window.findChild<QWidget *>(QStringLiteral("credentialsVaultDialog"))) && vault->isVisible());
                QTRY_VERIFY(vault->isAncestorOf(QApplication::focusWidget()));
                escape();
                QTRY_VERIFY(!window.findChild<QWidget *>(QStringLiteral("credentialsVaultDialog")));
                QCOMPARE(QApplication::focusWidget(), before);
                // One Escape closes one layer: the vault is gone and the settings are still open.
                QVERIFY(f->p().home().showSettings());
            }
            escape();
            // Checked without polling, so the controller's flag has to change within the key press
            // itself.
            QVERIFY(!f->p().home().showSettings());
            // Brings the screen up to date with the closed settings before the next round opens
            // them again.
            screen->refresh();
        }
    }

    // Closing the settings panel gives the keys back to where the user was
    // before it opened, not to a control sliding out of the window.
    void settingsGivesTheFocusBack()
    {
        auto f = fixture(false);
        QWidget window;
        window.resize(1280, 820);
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        auto *screen = new HomeScreen(f->p(), &window);
        column->addWidget(screen);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // The guide is ended first, so that it cannot take the focus this test is about.
        OnboardingController::of(f->p()).finishOnboarding();
        screen->refresh();
        auto *bar = screen->findChild<AiChatBar *>();
        QVERIFY(bar);
        QWidget *field = bar->inputRow()->field();
        field->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), field);
        f->p().home().setShowSettings(true);
        screen->refresh();
        SettingsPanel *panel = nullptr;
        QTRY_VERIFY((panel = screen->findChild<SettingsPanel *>()) && panel->isVisible());
        // The user moves into the panel, then closes it by key.
        QWidget *inside = nullptr;
        // Any control will do that is visible and can be reached with Tab; the first one found
        // stands for a user who has moved into the panel.
        for (QWidget *w : panel->findChildren<QWidget *>())
            if (w->isVisible() && (w->focusPolicy() & Qt::TabFocus)) {
                inside = w;
                break;
            }
        QVERIFY(inside);
        inside->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), inside);
        QTest::keyClick(inside, Qt::Key_Escape);
        QVERIFY(!f->p().home().showSettings());
        screen->refresh();
        // Polled, since the focus may return a little after the controller has marked the settings
        // as closed.
        QTRY_COMPARE(QApplication::focusWidget(), field);
    }

    // An approval card answered from the keyboard hands the focus back to
    // the chat input, not to whatever the window's chain holds next.
    void approvalGivesFocusBack()
    {
        BackendFixture b({content(false).mid(0, 2).join(QLatin1Char('\n'))});
        ZarvoProvider &p = b.p();
        const auto signedIn = b.signInApiClient();
        // The requested path lies in a temporary folder that is removed with this object, so a
        // written file would leave nothing behind.
        QTemporaryDir dir;
        QJsonObject args;
        args.insert(QStringLiteral("path"), dir.filePath(QStringLiteral("a.txt")));
        args.insert(QStringLiteral("content"), QStringLiteral("one\ntwo\n"));
        // Replies are queued in the order in which the agent asks: first the call that needs an
        // approval, then the closing words that end the run.
        b.ai().script().push(QStringLiteral("local-agent"), functionCallReply(QStringLiteral("file_write"), args));
        b.ai().script().push(QStringLiteral("local-agent"), modelReply(QStringLiteral("Done")));
        QWidget window;
        window.resize(900, 760);
        auto *column = new QVBoxLayout(&window);
        // A second field in the same window, placed before the chat: it is the wrong place to
        // which the focus could go once the card disappears.
        auto *other = new QLineEdit(&window);
        column->addWidget(other);
        auto *bar = new AiChatBar(p, false, &window);
        column->addWidget(bar, 1);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        bar->setExpanded(true);
        bar->inputRow()->field()->setFocus();
        // Starts the run without waiting for its end, as the run has to pause while the approval
        // is pending.
        p.chat()._executeLocalAgent(QStringLiteral("Write the file"));
        QTRY_COMPARE(p.approvals().pending().size(), 1);
        QWidget *stack = bar->findChild<QWidget *>(QStringLiteral("approvalCardStack"));
        // The stack is looked up once, after the request is pending. The card has to take the
        // focus by itself; nothing in the test moves it there.
        QTRY_VERIFY(stack && stack->isAncestorOf(QApplication::focusWidget()));
        // Escape counts as an answer to the card, so the request leaves the pending list.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(p.approvals().pending().isEmpty());
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(bar->inputRow()->field()));
        // The run must be over before the test returns, since the provider and the folder it uses
        // are destroyed then.
        QTRY_VERIFY(!p.chat().localAgentRunning());
    }

    // A local agent run in the chat (its step lines, the card that asks
    // before it writes a document, the stop), then a browser run whose
    // steps all failed.
    void agentRuns_data()
    {
        QTest::addColumn<bool>("korean");
        QTest::newRow("en") << false;
        QTest::newRow("ko") << true;
    }

    void agentRuns()
    {
        QFETCH(bool, korean);
        // The user's words and what the outside services said.
        const QString request = korean ? QStringLiteral("보고서 문서 만들어줘") : QStringLiteral("Make the report document");
        const QString browserRequest = korean ? QStringLiteral("주문 내역 확인") : QStringLiteral("Check the order history");
        const QString goal = korean ? QStringLiteral("쇼핑몰 열기") : QStringLiteral("Open the shop");
        const QString done = korean ? QStringLiteral("확인 못 함") : QStringLiteral("Could not check");
        QTemporaryDir dir;
        const QString document = dir.filePath(QStringLiteral("report.docx"));
        // The card shows the call as it will run, its argument names and values included.
        const QStringList more{request, browserRequest, goal, done, QStringLiteral("404"), document,
                               QStringLiteral("word_write"), QStringLiteral("heading"), QStringLiteral("path"),
                               QStringLiteral("op")};

        BackendFixture b({content(korean).mid(0, 2).join(QLatin1Char('\n'))});
        ZarvoProvider &p = b.p();
        const AppLocale locale = korean ? AppLocale::ko : AppLocale::en;
        p.setLocale(locale);
        const auto signedIn = b.signInApiClient();
        QJsonObject args;
        args.insert(QStringLiteral("op"), QStringLiteral("word_write"));
        args.insert(QStringLiteral("path"), document);
        args.insert(QStringLiteral("heading"), request);
        // One reply is enough: the run is stopped while it waits for the approval, before it would
        // ask the model again.
        b.ai().script().push(QStringLiteral("local-agent"), functionCallReply(QStringLiteral("office_control"), args));

        AiChatBar bar(p, false);
        bar.resize(800, 760);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        bar.setExpanded(true);
        p.chat()._executeLocalAgent(request);
        // The run pauses at the approval, so the card stays on screen while its texts are read.
        QTRY_COMPARE(p.approvals().pending().size(), 1);
        expectOneLanguage(&bar, korean, QStringLiteral("agent run asking"), more);
        // The language check returns from its own helper alone, so a failure has to be looked up
        // here to keep the later parts from running on.
        if (QTest::currentTestFailed())
            return;

        p.chat().stopLocalAgent();
        QTRY_VERIFY(!p.chat().localAgentRunning());
        // The step the stop declined is counted first, then the stop.
        QTRY_VERIFY(p.chat().currentChatTab()->messages.last()->text.endsWith(LocalAgentRuntime::stoppedText(locale)));
        expectOneLanguage(&bar, korean, QStringLiteral("agent run stopped"), more);
        if (QTest::currentTestFailed())
            return;

        BrowserAgentController &agent = p.browser();
        agent.localEngines() = {};
        // Token and address both belong to the test server, and the email must be the one the
        // script is queued for further down.
        agent.browserUse().setAuthToken(issueToken(b.server.server(), WorkspaceFixture::kEmail));
        agent.browserUse().computerUse().setBaseUrl(b.server.baseUrl());
        // A poll every 10 ms keeps the run short, while the tick of 600,000 ms, ten minutes, is
        // too long to come up during the test.
        agent.timings().pollWaitMs = 10;
        agent.timings().tickMs = 600'000;
        agent.bringToFront() = {};
        QJsonArray steps;
        for (int n : {1, 2})
            steps.append(QJsonObject{{QStringLiteral("number"), n}, {QStringLiteral("nextGoal"), goal},
                                     {QStringLiteral("error"), QStringLiteral("404")}});
        // The service reports "finished" although both steps carry an error, so the failure can be
        // told from the steps and not from the status.
        const QJsonObject finished{{QStringLiteral("status"), QStringLiteral("finished")},
                                   {QStringLiteral("steps"), steps},
                                   {QStringLiteral("output"), done}};
        // The script holds one poll, so the first question about progress already gets the final
        // state. It has to be queued before the run starts.
        QVERIFY(queueBrowserScript(b.server.server(), WorkspaceFixture::kEmail,
                                   QJsonObject{{QStringLiteral("polls"), QJsonArray{finished}}}));
        QCoro::waitFor(agent.startComputerUseFromChat(browserRequest));
        // The start returns before the run is over, so its end is awaited separately, for up to 30
        // seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!agent.browserAgentActive(), 30'000);
        QVERIFY(p.chat().browserAgentErrorShown());
        expectOneLanguage(&bar, korean, QStringLiteral("failed browser run"), more);
    }

    // A step that fails shows the tool's own words in the user's language:
    // a file that is not there, a command the agent may not run, a message
    // with nothing to send. %1 stands for a scratch folder.
    void failedAgentSteps_data()
    {
        QTest::addColumn<bool>("korean");
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("args");
        QTest::addColumn<QString>("detail");
        for (bool korean : {false, true}) {
            const char *lang = korean ? "ko" : "en";
            // Plain literals may fill QString columns, as QTestData converts them from UTF-8; the
            // Korean texts therefore need the source in that encoding.
            QTest::addRow("%s file missing", lang)
                << korean << "file_read" << R"({"path":"%1/none.txt"})"
                << (korean ? "파일이 존재하지 않습니다: %1/none.txt" : "File not found: %1/none.txt");
            QTest::addRow("%s command refused", lang)
                << korean << "terminal_exec" << R"({"command":"sudo reboot"})"
                << (korean ? "⛔ 위험한 명령어가 감지되어 차단되었습니다: sudo reboot"
                           : "⛔ A dangerous command was detected and blocked: sudo reboot");
            QTest::addRow("%s nothing to send", lang)
                << korean << "kakao_send" << R"({"recipient":"Kim"})"
                << (korean ? "message 또는 filePath 중 하나는 필수입니다." : "Either message or filePath is required.");
        }
    }

    void failedAgentSteps()
    {
        QFETCH(bool, korean);
        QFETCH(QString, tool);
        QFETCH(QString, args);
        QFETCH(QString, detail);
        QTemporaryDir dir;
        // Puts the folder into the JSON before it is parsed: with /tmp/x, {"path":"%1/none.txt"}
        // becomes {"path":"/tmp/x/none.txt"}. replace() leaves the rows without %1 unchanged,
        // where arg() would complain. `detail` gets the same folder later.
        const QJsonObject call = QJsonDocument::fromJson(args.replace(QLatin1String("%1"), dir.path()).toUtf8()).object();
        const QString request = korean ? QStringLiteral("보고서 찾아줘") : QStringLiteral("Find the report");
        const QString answer = korean ? QStringLiteral("하지 못했어요") : QStringLiteral("That did not work");
        // The call's own names and values, as the model wrote them.
        const QStringList more{request, answer, dir.path(), QStringLiteral("sudo reboot"), QStringLiteral("Kim"),
                               QStringLiteral("message"), QStringLiteral("filePath")};

        BackendFixture b({content(korean).mid(0, 2).join(QLatin1Char('\n'))});
        ZarvoProvider &p = b.p();
        p.setLocale(korean ? AppLocale::ko : AppLocale::en);
        const auto signedIn = b.signInApiClient();
        // The first reply makes the call that fails, the second is the model's answer to the
        // failure. The run needs both to come to its end.
        b.ai().script().push(QStringLiteral("local-agent"), functionCallReply(tool, call));
        b.ai().script().push(QStringLiteral("local-agent"), modelReply(answer));

        AiChatBar bar(p, false);
        bar.resize(800, 760);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        bar.setExpanded(true);
        p.chat()._executeLocalAgent(request);
        // A call that changes something runs only once the user allowed it.
        if (tool != QLatin1String("file_read")) {
            // The refused command waits for an approval too: the user allows it first and the tool
            // blocks it afterwards. Without an answer the run would stay here.
            QTRY_COMPARE(p.approvals().pending().size(), 1);
            p.approvals().answer(p.approvals().pending().first().id, ApprovalAnswer::allowOnce);
        }
        QTRY_VERIFY(!p.chat().localAgentRunning());
        // The failed step stands first, over the model's closing words.
        QTRY_VERIFY(p.chat().currentChatTab()->messages.last()->text.endsWith(answer));
        // The summary counts failed steps: one call was made and it failed, so the message must
        // start with a count of one.
        QVERIFY(p.chat().currentChatTab()->messages.last()->text.startsWith(
            QStringLiteral("⚠️ ") + (korean ? QStringLiteral("1개 단계 실패") : QStringLiteral("1 step failed"))));
        QStringList lines;
        for (const ChatMessagePtr &m : p.chat().currentChatTab()->messages)
            lines << m->text;
        const QString failed = detail.replace(QLatin1String("%1"), dir.path());
        // A step line begins with a marker and ends with the tool's own words. What stands between
        // them is left open, and on a failure the message prints the whole chat.
        QVERIFY2(std::any_of(lines.cbegin(), lines.cend(),
                             [&](const QString &line) { return line.startsWith(QLatin1String("[step:")) && line.endsWith(failed); }),
                 qPrintable(lines.join(QLatin1Char('\n'))));
        expectOneLanguage(&bar, korean, QStringLiteral("failed agent step"), more);

        const QString folder = qEnvironmentVariable("ZARVO_SHOT_DIR");
        // The checks above have run by now; what follows just writes pictures, so it ends quietly
        // without a folder instead of being marked as skipped.
        if (folder.isEmpty())
            return;
        // The run's steps opened, the failed one among them.
        ChatItemModel *rows = bar.messageList()->itemModel();
        // rowCount() is read anew on each turn because opening a group can add rows below it.
        for (int row = 0; row < rows->rowCount(); ++row)
            if (rows->item(row).isGroup() && !rows->isExpanded(row))
                rows->toggleExpanded(row);
        for (bool dark : {false, true}) {
            if (p.isDarkMode() != dark)
                p.toggleDarkMode();
            // The guard ends with each turn of the loop, so the light and the dark look each start
            // from the original palette and font.
            const auto look = appLook(dark);
            for (int width : {600, 1440}) {
                bar.resize(width, 760);
                settle();
                // The row's tag becomes part of the name with dashes for its spaces: "ko file
                // missing" in dark at 600 gives agent-ko-file-missing-dark-600.png.
                QVERIFY(picture(&bar).save(QDir(folder).filePath(
                    QStringLiteral("agent-%1-%2-%3.png")
                        .arg(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')),
                             dark ? QStringLiteral("dark") : QStringLiteral("light"))
                        .arg(width))));
            }
        }
    }

    // Pictures of the home screen and its panels at every width, in both
    // languages and both themes, for a look by eye: set ZARVO_SHOT_DIR to
    // write them.
    // The login screen in one language, its button focused and named.
    void loginScreen_data()
    {
        QTest::addColumn<bool>("korean");
        QTest::newRow("en") << false;
        QTest::newRow("ko") << true;
    }

    void loginScreen()
    {
        QFETCH(bool, korean);
        auto f = fixture(korean);
        LoginScreen screen(f->p());
        screen.resize(1280, 820);
        screen.show();
        // The window has to be active before the focus on the sign-in button can be read.
        QVERIFY(QTest::qWaitForWindowActive(&screen));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(screen.signInButton()));
        // The product mark and its tag line read the same in both languages.
        expectOneLanguage(&screen, korean, QStringLiteral("login"), {QStringLiteral("AI Agent Scheduler")});
        // Asked separately from the language check, as a control without a name shows up there as
        // nothing at all.
        const QStringList unnamed = unnamedControls(&screen);
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral(", "))));
    }

    // Pictures of the keyboard's places and of the rail's labels: the
    // focused sign-in button, the vault dialog as it opens, and the rail
    // with short, default and long names, at three widths.
    void keyPictures_data()
    {
        QTest::addColumn<bool>("korean");
        QTest::addColumn<bool>("dark");
        for (bool korean : {false, true})
            for (bool dark : {false, true})
                QTest::addRow("%s %s", korean ? "ko" : "en", dark ? "dark" : "light") << korean << dark;
    }

    void keyPictures()
    {
        // Read before anything is built, so a normal run skips the row at little cost. The folder
        // has to exist: saving a picture does not create it and the row would fail.
        const QString folder = qEnvironmentVariable("ZARVO_SHOT_DIR");
        if (folder.isEmpty())
            QSKIP("ZARVO_SHOT_DIR not set");
        QFETCH(bool, korean);
        QFETCH(bool, dark);
        auto f = fixture(korean);
        AppTheme::isDark = f->p().isDarkMode();
        if (f->p().isDarkMode() != dark)
            f->p().toggleDarkMode();
        const auto look = appLook(dark);
        OnboardingController::of(f->p()).finishOnboarding();
        // An empty name leaves the naming to the app and gives the default label; the next page
        // gets a long name of the user's, so the rail shows how both fit.
        f->p().workspaces().addWorkspace(QString(), std::nullopt);
        f->p().workspaces().addWorkspace(korean ? QStringLiteral("분기 디자인 팀 계획 회의") : QStringLiteral("Quarterly design planning"),
                                         std::nullopt);
        // The first page is made active again, so the pictures do not depend on which page the two
        // additions left active.
        f->p().workspaces().setActiveWorkspace(f->p().memo().pages().first().id);
        const QString tag = QStringLiteral("%1-%2").arg(korean ? QStringLiteral("ko") : QStringLiteral("en"),
                                                       dark ? QStringLiteral("dark") : QStringLiteral("light"));
        // Three widths with three pictures each give nine files for a row, and 36 for the four
        // rows.
        for (int width : {600, 1280, 1440}) {
            {
                // The block ends the login window before the home window opens, so the two never
                // compete for the focus.
                LoginScreen login(f->p());
                login.resize(width, 820);
                login.show();
                QVERIFY(QTest::qWaitForWindowActive(&login));
                QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(login.signInButton()));
                QTest::qWait(900); // the entrance's fade
                settle();
                QVERIFY(picture(&login).save(QDir(folder).filePath(QStringLiteral("login-focus-%1-%2.png").arg(tag).arg(width))));
            }
            {
                QWidget window;
                window.resize(width, 820);
                auto *column = new QVBoxLayout(&window);
                column->setContentsMargins(0, 0, 0, 0);
                auto *screen = new HomeScreen(f->p(), &window);
                column->addWidget(screen);
                window.show();
                QVERIFY(QTest::qWaitForWindowActive(&window));
                settle();
                QVERIFY(picture(&window).save(QDir(folder).filePath(QStringLiteral("rail-labels-%1-%2.png").arg(tag).arg(width))));
                QPointer<CredentialsVaultDialog> vault = CredentialsVaultDialog::showVault(&window, f->p().credentials(), korean);
                // The picture is to show the focus on the add button, so it is awaited before the
                // picture is taken.
                QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(vault->panel()->addButton()));
                settle();
                QVERIFY(picture(&window).save(QDir(folder).filePath(QStringLiteral("vault-focus-%1-%2.png").arg(tag).arg(width))));
                // Removed before its window and before the next width. The QPointer is null if the
                // dialog has already gone, and deleting null does nothing.
                delete vault;
            }
        }
    }

    void pictures_data()
    {
        QTest::addColumn<bool>("korean");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("state");
        // Two languages, two themes and five states make 20 rows; with six widths in pictures()
        // that is 120 files.
        for (bool korean : {false, true})
            for (bool dark : {false, true})
                for (const QString &state : {QStringLiteral("board"), QStringLiteral("cycles"),
                                             QStringLiteral("settings"), QStringLiteral("chat"),
                                             QStringLiteral("slash")})
                    QTest::addRow("%s %s %s", korean ? "ko" : "en", dark ? "dark" : "light", qPrintable(state))
                        << korean << dark << state;
    }

    void pictures()
    {
        const QString folder = qEnvironmentVariable("ZARVO_SHOT_DIR");
        if (folder.isEmpty())
            QSKIP("ZARVO_SHOT_DIR not set");
        QFETCH(bool, korean);
        QFETCH(bool, dark);
        QFETCH(QString, state);
        auto f = fixture(korean);
        // The painters read the theme from a global the last row may have left dark.
        AppTheme::isDark = f->p().isDarkMode();
        if (f->p().isDarkMode() != dark)
            f->p().toggleDarkMode();
        // The application's palette and style follow the theme, as the app sets them.
        const auto look = appLook(dark);
        HomeController &home = f->p().home();
        // "slash" is the chat with a slash typed into its field, so both states need the same
        // messages.
        const bool chat = state == QLatin1String("chat") || state == QLatin1String("slash");
        // The chat and cycle pictures show them, not the calendar lying over them.
        home.setShowCalendar(!chat && state != QLatin1String("cycles"));
        // Each flag is set from the state's name, true or false, so no row depends on what the
        // fixture starts with.
        home.setCycleView(state == QLatin1String("cycles"));
        home.setShowSettings(state == QLatin1String("settings"));
        f->p().notifyListeners();
        if (chat) {
            // A question, and a failed request with its Retry.
            ChatController &c = f->p().chat();
            ChatMessage asked;
            // The question is one of the user's phrases from content(), so the language check
            // passes over it in the chat.
            asked.text = content(korean).at(1);
            asked.isUser = true;
            asked.ts = Clock::now();
            c.appendMessage(c.currentChatTab(), asked);
            ChatMessage failed;
            // The error text is built with the provider's own strings, so it has the row's
            // language and is checked like other texts of the app.
            failed.text = UserErrorText::compose(f->p().s().tx("ChatController", "Couldn't get an answer."),
                                                 UserErrorText::Failure{UserErrorText::Cause::offline, {}},
                                                 f->p().s(), false);
            // The request to repeat is the question above it, word for word.
            failed.retryRequest = asked.text;
            failed.ts = Clock::now();
            c.appendMessage(c.currentChatTab(), failed);
        }
        HomeScreen screen(f->p());
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        // One screen is taken through the widths from narrow to wide, so a change of layout while
        // it is open is covered too.
        for (int width : {600, 700, 800, 1000, 1280, 1440}) {
            screen.resize(width, 820);
            if (state == QLatin1String("cycles")) {
                // The resize can lay the screen out anew, so this is finished before the toggles
                // are searched.
                settle();
                // The card's result, opened.
                for (TapBox *toggle : screen.findChildren<TapBox *>(QStringLiteral("cycleResultToggle")))
                    if (toggle->isVisible() && toggle->property("opened").isNull()) {
                        // tap() switches the result open or closed, and the same toggle may be met
                        // again at the next width. The mark keeps it from being closed there; a
                        // toggle created by a new layout has no mark and is opened.
                        toggle->setProperty("opened", true);
                        toggle->tap();
                    }
            }
            if (chat) {
                settle();
                // The screen may hold more than one chat bar, and the ones not shown at this width
                // are left alone.
                for (AiChatBar *bar : screen.findChildren<AiChatBar *>()) {
                    if (!bar->isVisible())
                        continue;
                    bar->setExpanded(true);
                    if (state == QLatin1String("slash"))
                        bar->inputRow()->field()->setText(QStringLiteral("/"));
                }
            }
            expectOneLanguage(&screen, korean, state);
            // Saved even when the language check has failed, since that check returns from its
            // helper alone. The name lists the state, language, theme and width, as in
            // home-board-en-light-600.png.
            QVERIFY(picture(&screen).save(QDir(folder).filePath(
                QStringLiteral("home-%1-%2-%3-%4.png")
                    .arg(state, korean ? QStringLiteral("ko") : QStringLiteral("en"),
                         dark ? QStringLiteral("dark") : QStringLiteral("light"))
                    .arg(width))));
        }
    }
};

// Creates the QApplication, runs the slots and returns the number of failures. The moc file is
// included below because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(TestOneLanguage)
#include "test_one_language.moc"
