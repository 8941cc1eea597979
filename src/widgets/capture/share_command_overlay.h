#pragma once

#include <QPixmap>
#include <QWidget>

class QLabel;
class QLineEdit;
class QVariantAnimation;
class ZarvoProvider;
class ShareProgressBar;
class ShareSendButton;

// The sheet that rises from the bottom of the window while a copied or
// shared image waits: the image, the countdown to the one-item reading,
// and a field for a command. Focusing the field holds the countdown; the
// send button or Enter runs the image at once. Spans its parent; only the
// sheet takes pointer input. All its texts are Korean.
class ShareCommandOverlay : public QWidget
{
    Q_OBJECT
public:
    explicit ShareCommandOverlay(ZarvoProvider &provider, QWidget *parent);
    ~ShareCommandOverlay() override;

    // Reads the state again (every countdown tick).
    void refresh();

    QWidget *sheet() const { return _sheet; }
    QLineEdit *commandField() const { return _field; }
    QString statusText() const;
    QString hintText() const;
    bool showsPlaceholderImage() const { return _thumbnail.isNull(); }

    void _submit();

    static int secondsLeft(double progress);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void _onFocusChanged(bool focused);
    void place();
    void applyTheme();
    void loadThumbnail(const QString &path);

    ZarvoProvider &_provider;
    QWidget *_sheet;
    QLabel *_image;
    QLabel *_title;
    QLabel *_examples;
    ShareProgressBar *_bar;
    QLabel *_status;
    QLabel *_tapHint;
    QLineEdit *_field;
    ShareSendButton *_send;
    QVariantAnimation *_slide;
    double _slideValue = 0.0;
    QString _thumbnailPath;
    QPixmap _thumbnail;
    bool _dark = false;
    int _look = -1; // the held state and theme the labels are styled for
};
