/*
 * Paints the start-up screen and signals its first paint once. The constructor builds a centred
 * column and starts the fades; refresh() fetches the tagline in the provider's current language
 * and asks for a repaint, which reads the theme colour anew, so a change of either shows while the
 * splash is up.
 */
#include "app/zarvo_splash.h"

#include "app/fade_in.h"
#include "providers/zarvo_provider.h"
#include "theme/app_theme.h"
#include "widgets/common/spinner.h"
#include "widgets/common/style_sheet.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

ZarvoSplash::ZarvoSplash(ZarvoProvider &provider, QWidget *parent)
    : QWidget(parent)
    , _provider(provider)
{
    auto *layout = new QVBoxLayout(this);
    // This stretch and the equal one at the end keep the column centred vertically.
    layout->addStretch(1);

    auto *word = new QLabel(QStringLiteral("ZARVO"), this);
    word->setObjectName(QStringLiteral("splashWordMark"));
    QFont f;
    f.setFamilies(AppTheme::fontFamilies());
    f.setPixelSize(32);
    f.setWeight(QFont::ExtraBold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 4);
    word->setFont(f);
    word->setAlignment(Qt::AlignCenter);
    setTextColor(word, QColor(0x25, 0x63, 0xEB));
    layout->addWidget(word);
    layout->addSpacing(10);

    _tagline = new QLabel(this);
    _tagline->setObjectName(QStringLiteral("splashTagline"));
    _tagline->setFont(TextStyle{13, QFont::Normal, 0, 0, {}}.font());
    _tagline->setAlignment(Qt::AlignCenter);
    setTextColor(_tagline, QColor(0x9C, 0xA3, 0xAF));
    layout->addWidget(_tagline);
    layout->addSpacing(28);

    // Alpha 77 of 255 draws the tagline's grey at about 30 percent.
    auto *spinner = new Spinner(20, QColor(0x9C, 0xA3, 0xAF, 77), this);
    layout->addWidget(spinner, 0, Qt::AlignHCenter);
    layout->addStretch(1);

    FadeIn::slideUp(word, 1000, 12, 0.92);
    FadeIn::opacity(_tagline, 1200);
    FadeIn::opacity(spinner, 1400);
    refresh();
}

void ZarvoSplash::refresh()
{
    _tagline->setText(_provider.s().tx("ZarvoSplash", "Just write. AI handles the rest."));
    update();
}

void ZarvoSplash::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.fillRect(rect(), AppTheme::current(AppTheme::isDark).scaffold);
    QWidget::paintEvent(event);
    if (!_painted) {
        // Set before the signal goes out, so a paint caused by a slot does not emit it again.
        _painted = true;
        Q_EMIT firstPainted();
    }
}
