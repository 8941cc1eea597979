<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
<context>
    <name>BrowserAgentController</name>
    <message>
        <source>A browser agent is already active for this task.</source>
        <translation>이 할일에는 이미 브라우저 에이전트가 실행 중입니다.</translation>
    </message>
    <message>
        <source>Already running 3 agents. Your job starts when a slot opens.</source>
        <translation>병렬 한도(3건)까지 실행 중입니다. 곧 순서대로 시작합니다.</translation>
    </message>
    <message>
        <source>Browser agent</source>
        <translation>브라우저 에이전트</translation>
    </message>
    <message>
        <source>Use a saved login for this task?</source>
        <translation>저장된 로그인을 이 작업에 사용할까요?</translation>
    </message>
    <message>
        <source>Login: </source>
        <translation>로그인: </translation>
    </message>
    <message>
        <source>Typed only on: </source>
        <translation>입력되는 곳: </translation>
    </message>
    <message>
        <source> and its subdomains, into login fields</source>
        <translation> 및 그 하위 주소의 로그인 칸</translation>
    </message>
    <message>
        <source>Task complete</source>
        <translation>태스크 완료</translation>
    </message>
    <message>
        <source>every step failed. Please try again.</source>
        <translation>모든 단계가 실패했어요. 다시 시도해 주세요.</translation>
    </message>
    <message>
        <source>Failed to create browser agent task: </source>
        <translation>브라우저 에이전트 태스크 생성 실패: </translation>
    </message>
    <message>
        <source>Couldn&apos;t run the browser agent.</source>
        <translation>브라우저 에이전트를 실행하지 못했어요.</translation>
    </message>
    <message>
        <source>Agent awaiting input.</source>
        <translation>에이전트가 입력을 기다립니다.</translation>
    </message>
    <message>
        <source>Resuming computer agent with your input…</source>
        <translation>에이전트가 사용자 안내를 반영해 작업을 이어갑니다…</translation>
    </message>
    <message>
        <source>Stopping this browser run: no input received.</source>
        <translation>입력 내용이 없어 이 브라우저 실행을 종료했습니다.</translation>
    </message>
    <message>
        <source>Resuming browser agent with your guidance…</source>
        <translation>에이전트가 사용자 안내를 반영해 새 세션으로 이어갑니다…</translation>
    </message>
</context>
</TS>
