/*
 * Turns raw microphone bytes into finished speech segments. feed() collects chunks and hands whole
 * frames to handleFrame(), which first calibrates, then waits with a rolling pre-roll, then
 * records until closeSegment() passes the PCM to onSegment. Calibration happens once per object,
 * and its frames never enter a segment.
 */
#include "services/voice/wake_segmenter.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>

double WakeSegmenter::rms16(const char *data, qsizetype bytes)
{
    const qsizetype samples = bytes / 2;
    if (samples == 0)
        return 0;
    double sum = 0;
    for (qsizetype i = 0; i < samples; ++i) {
        const double v = qFromLittleEndian<qint16>(data + 2 * i);
        sum += v * v;
    }
    return std::sqrt(sum / double(samples));
}

void WakeSegmenter::feed(const QByteArray &chunk, qint64 nowMs)
{
    // Leftovers are kept by offset and compacted only when the buffer is
    // mostly used, so small chunks do not shift the buffer per frame.
    _pending.append(chunk);
    while (_pending.size() - _pendingOffset >= kFrameBytes) {
        handleFrame(_pending.constData() + _pendingOffset, nowMs);
        _pendingOffset += kFrameBytes;
    }
    if (_pendingOffset > 0) {
        _pending.remove(0, _pendingOffset);
        _pendingOffset = 0;
    }
}

void WakeSegmenter::handleFrame(const char *frame, qint64 nowMs)
{
    const double rms = rms16(frame, kFrameBytes);
    if (!_calibrated) {
        _calibration << rms;
        if (_calibration.size() < kCalibrationFrames)
            return;
        QList<double> sorted = _calibration;
        std::sort(sorted.begin(), sorted.end());
        // With 12 frames the index is floor(10.8) = 10, the second loudest, so one loud click does
        // not set the thresholds.
        const int index = std::clamp(int(std::floor(sorted.size() * 0.9)), 0, int(sorted.size()) - 1);
        const double p = sorted.at(index);
        // A level of 100 gives thresholds 140 and 102; a quiet room at 20 gives 28 and 20.4, so
        // the floors 55 and 22 apply.
        _startThreshold = std::max(kStartFloor, 1.4 * p);
        _endThreshold = std::max(kEndFloor, 1.02 * p);
        _calibrated = true;
        return;
    }
    if (_inSegment) {
        _segment.append(frame, kFrameBytes);
        // One frame at or above the end threshold restarts the quiet count.
        _quietFrames = rms < _endThreshold ? _quietFrames + 1 : 0;
        if (_quietFrames >= kQuietFramesToClose || nowMs - _segmentStartMs >= kMaxSegmentMs)
            closeSegment();
        return;
    }
    // Stored before the loudness test, so the frame that opens a segment is part of it.
    _preRoll.append(QByteArray(frame, kFrameBytes));
    if (_preRoll.size() > kPreRollFrames)
        _preRoll.removeFirst();
    if (rms > _startThreshold) {
        _inSegment = true;
        _quietFrames = 0;
        _segmentStartMs = nowMs;
        _segment.clear();
        _segment.reserve(kFrameBytes * (kPreRollFrames + kMaxSegmentMs / 20 + 1));
        for (const QByteArray &f : std::as_const(_preRoll))
            _segment.append(f);
        _preRoll.clear();
    }
}

void WakeSegmenter::closeSegment()
{
    QByteArray segment = std::move(_segment);
    _segment = QByteArray();
    _inSegment = false;
    _quietFrames = 0;
    if (onSegment)
        onSegment(std::move(segment));
}
