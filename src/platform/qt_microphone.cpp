#include "platform/qt_microphone.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QMediaDevices>

QtMicrophone::QtMicrophone(QObject *parent)
    : AudioCapture(parent)
{
}

QtMicrophone::~QtMicrophone()
{
    stop();
}

bool QtMicrophone::start(int sampleRate)
{
    if (_source)
        return true;
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull())
        return false;
    QAudioFormat format;
    format.setSampleRate(sampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(format))
        return false;
    _source = new QAudioSource(device, format, this);
    _device = _source->start();
    if (!_device) {
        delete _source;
        _source = nullptr;
        return false;
    }
    connect(_device, &QIODevice::readyRead, this, [this] {
        const QByteArray data = _device->readAll();
        if (!data.isEmpty())
            Q_EMIT chunk(data);
    });
    connect(_source, &QAudioSource::stateChanged, this, [this](QAudio::State) {
        if (_source && _source->error() != QAudio::NoError)
            Q_EMIT failed(QStringLiteral("audio input error %1").arg(int(_source->error())));
    });
    return true;
}

void QtMicrophone::stop()
{
    if (!_source)
        return;
    _source->stop();
    _source->deleteLater();
    _source = nullptr;
    _device = nullptr;
}
