<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
<context>
    <name>ComputerUseService</name>
    <message>
        <source>Sign-in required. Please sign in with your Google account.</source>
        <translation>로그인이 필요합니다. 구글 계정으로 로그인해 주세요.</translation>
    </message>
    <message>
        <source>Network error: %1</source>
        <translation>네트워크 오류: %1</translation>
    </message>
    <message>
        <source>Couldn&apos;t read the answer: %1</source>
        <translation>응답 파싱 오류: %1</translation>
    </message>
    <message>
        <source>The server returned no taskId.</source>
        <translation>서버가 taskId를 반환하지 않았습니다.</translation>
    </message>
    <message>
        <source>Server error (%1)</source>
        <translation>서버 오류 (%1)</translation>
    </message>
    <message>
        <source>Sign-in required</source>
        <translation>로그인 필요</translation>
    </message>
    <message>
        <source>API error (%1)</source>
        <translation>API 오류 (%1)</translation>
    </message>
</context>
<context>
    <name>EngineLineReader</name>
    <message>
        <source>Recording started</source>
        <translation>녹화 시작</translation>
    </message>
    <message>
        <source>🔴 Recorded %1: %2</source>
        <translation>🔴 녹화 %1: %2</translation>
    </message>
    <message>
        <source>Recording</source>
        <translation>녹화 중</translation>
    </message>
    <message>
        <source>🧩 Macro learned</source>
        <translation>🧩 매크로 학습 완료</translation>
    </message>
    <message>
        <source>🔐 Waiting for two-factor (%1) — code needed: %2</source>
        <translation>🔐 이중인증 대기 (%1) — 코드 수신 필요: %2</translation>
    </message>
    <message>
        <source>🔐 Two-factor code received → entering it</source>
        <translation>🔐 이중인증 코드 수신 → 입력 중</translation>
    </message>
    <message>
        <source>🔐 Two-factor code not received (timed out)</source>
        <translation>🔐 이중인증 코드 미수신(타임아웃)</translation>
    </message>
    <message>
        <source>perceive %1ms</source>
        <translation>인지%1ms</translation>
    </message>
    <message>
        <source>decide %1ms</source>
        <translation>결정%1ms</translation>
    </message>
    <message>
        <source>🧠advanced</source>
        <translation>🧠고급</translation>
    </message>
</context>
<context>
    <name>LocalEngineClient</name>
    <message>
        <source>Cancelled by user</source>
        <translation>사용자 취소</translation>
    </message>
    <message>
        <source>Couldn&apos;t prepare the Python runtime: </source>
        <translation>Python 런타임 준비 실패: </translation>
    </message>
    <message>
        <source>⚠️ The browser engine runs without the sandbox on this computer: it can reach every file you can, Zarvo&apos;s keys included.</source>
        <translation>⚠️ 이 컴퓨터에서는 브라우저 엔진이 샌드박스 없이 실행됩니다: Zarvo의 키를 포함해 사용자가 접근할 수 있는 모든 파일에 접근할 수 있습니다.</translation>
    </message>
    <message>
        <source>🖥 The recording browser shows its window on this screen, where it can see the screen like any window; the rest of the desktop stays out of its reach.</source>
        <translation>🖥 녹화 브라우저가 이 화면에 창을 띄웁니다. 다른 창처럼 화면을 볼 수 있지만, 데스크톱의 나머지에는 접근할 수 없습니다.</translation>
    </message>
    <message>
        <source>🌐 Network: none — %1</source>
        <translation>🌐 네트워크: 없음 — %1</translation>
    </message>
</context>
<context>
    <name>OpenAiComputerUseLocalService</name>
    <message>
        <source>Script not found: </source>
        <translation>스크립트 없음: </translation>
    </message>
    <message>
        <source>🔧 Installing the local Computer Use runtime (once, ~30MB)…</source>
        <translation>🔧 로컬 Computer Use 런타임을 최초 1회 설치합니다 (~30MB)…</translation>
    </message>
    <message>
        <source>
(You can install it by hand in a terminal: pip install playwright httpx)</source>
        <translation>
(터미널: pip install playwright httpx 로 수동 설치 가능)</translation>
    </message>
    <message>
        <source>Local agent exit code </source>
        <translation>로컬 에이전트 종료 코드 </translation>
    </message>
</context>
<context>
    <name>RunOutcome</name>
    <message>
        <source>- Step %1: </source>
        <translation>- %1단계: </translation>
    </message>
    <message>
        <source>Failed steps:</source>
        <translation>실패한 단계:</translation>
    </message>
</context>
<context>
    <name>ZarvoHybridCuaService</name>
    <message>
        <source>Hybrid engine script not found: </source>
        <translation>하이브리드 엔진 스크립트 없음: </translation>
    </message>
    <message>
        <source>🔧 Installing the hybrid Computer Use runtime (once, ~30MB)…</source>
        <translation>🔧 하이브리드 Computer Use 런타임을 최초 1회 설치합니다 (~30MB)…</translation>
    </message>
    <message>
        <source>Hybrid engine exit code </source>
        <translation>하이브리드 엔진 종료 코드 </translation>
    </message>
    <message>
        <source>Sign-in required (the hybrid engine needs a gemini-proxy token)</source>
        <translation>로그인 필요 (하이브리드 엔진은 gemini-proxy 인증 토큰이 필요합니다)</translation>
    </message>
</context>
</TS>
