/*
 * Stops the registered speech player and signals that it stopped.
 */
#include "services/voice/openai_voice_service.h"

#include "utils/log.h"

#include <exception>

QCoro::Task<> OpenAIVoiceService::stopSpeaking()
{
    AudioPlayer *player = currentPlayer.data();
    if (!player)
        co_return;
    // Cleared first, so a nested call during stop() returns at once.
    currentPlayer = nullptr;
    try {
        player->stop();
    } catch (const std::exception &e) {
        zlog("Voice", QStringLiteral("stop speaking failed: ") + QString::fromUtf8(e.what()));
    }
    Q_EMIT stopped(player);
    co_return;
}
