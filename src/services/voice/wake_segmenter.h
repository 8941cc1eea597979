#pragma once

#include <QByteArray>
#include <QList>

#include <functional>

// Cuts 16 kHz 16-bit mono microphone audio into speech segments with an
// energy detector that calibrates itself to the room: 640-byte frames
// (20 ms), whatever the size of the chunks they arrive in; the first 12
// frames set the thresholds; a loud frame opens a segment that starts with
// the recent pre-roll; 600 ms of quiet or 3.5 s of length close it.
class WakeSegmenter
{
public:
    static constexpr int kFrameBytes = 640;
    static constexpr int kCalibrationFrames = 12;
    static constexpr int kPreRollFrames = 45;
    static constexpr int kQuietFramesToClose = 30;
    static constexpr int kMaxSegmentMs = 3500;
    static constexpr double kStartFloor = 55.0;
    static constexpr double kEndFloor = 22.0;

    // Called with the PCM of each closed segment.
    std::function<void(QByteArray)> onSegment;

    // One microphone chunk; nowMs is the clock at its arrival.
    void feed(const QByteArray &chunk, qint64 nowMs);

    bool calibrated() const { return _calibrated; }
    double startThreshold() const { return _startThreshold; }
    double endThreshold() const { return _endThreshold; }
    bool inSegment() const { return _inSegment; }
    qsizetype leftoverBytes() const { return _pending.size() - _pendingOffset; }

    // RMS of 16-bit little-endian samples in raw units; 0 for no samples.
    static double rms16(const char *data, qsizetype bytes);

private:
    void handleFrame(const char *frame, qint64 nowMs);
    void closeSegment();

    QByteArray _pending;
    qsizetype _pendingOffset = 0;
    QList<QByteArray> _preRoll;
    QByteArray _segment;
    bool _inSegment = false;
    int _quietFrames = 0;
    qint64 _segmentStartMs = 0;
    QList<double> _calibration;
    double _startThreshold = kStartFloor;
    double _endThreshold = kEndFloor;
    bool _calibrated = false;
};
