<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
<context>
    <name>OnboardingOverlay</name>
    <message>
        <source>Welcome!</source>
        <translation>환영해요!</translation>
    </message>
    <message>
        <source>Zarvo is your AI assistant for tasks &amp; schedule.
Let me point out the key features step by step.</source>
        <translation>Zarvo는 일정과 할일을 대신 챙겨주는 AI 비서예요.
핵심 기능을 단계별로 짚어드릴게요.</translation>
    </message>
    <message>
        <source>Jot tasks here</source>
        <translation>여기에 할일을 적으세요</translation>
    </message>
    <message>
        <source>Type your to-dos here — or paste a whole email/note.
Zarvo turns it into organized tasks.</source>
        <translation>여기에 할일을 적거나, 메일·메모를 통째로 붙여넣으세요!
Zarvo가 알아서 할일로 정리해 줍니다.</translation>
    </message>
    <message>
        <source>Connect your apps</source>
        <translation>커넥터를 연결하세요</translation>
    </message>
    <message>
        <source>Connect Gmail, Notion, Slack, Teams and more —
your schedule and mail flow in automatically.</source>
        <translation>Gmail·Notion·Slack·Teams 같은 커넥터를 연결하면
일정과 메일이 자동으로 모여듭니다.</translation>
    </message>
    <message>
        <source>Computer control</source>
        <translation>Computer 제어 모드</translation>
    </message>
    <message>
        <source>Turn on Computer control from the &quot;+&quot; menu here and
Zarvo operates your computer to get things done!</source>
        <translation>여기 &quot;+&quot; 메뉴에서 Computer 제어 모드를 켜면
Zarvo가 직접 컴퓨터를 조작하며 할일을 수행해요!</translation>
    </message>
    <message>
        <source>Voice mode</source>
        <translation>보이스 모드</translation>
    </message>
    <message>
        <source>Tap the mic here to use voice mode and
talk to Zarvo hands-free.</source>
        <translation>여기 마이크를 눌러 보이스 모드로
음성 대화하듯 Zarvo를 사용해보세요.</translation>
    </message>
    <message>
        <source>AI Scheduler</source>
        <translation>AI 스케줄러</translation>
    </message>
    <message>
        <source>Ask anything in the AI Scheduler here
and delegate your scheduling.</source>
        <translation>여기 AI 스케줄러에서 무엇이든 물어보고
일정 정리를 통째로 맡겨보세요.</translation>
    </message>
    <message>
        <source>Enrich tasks</source>
        <translation>추가 보강</translation>
    </message>
    <message>
        <source>Run enrich on a task and AI fills in
deadlines, priority and detailed steps.</source>
        <translation>할일의 추가 보강을 실행하면
AI가 마감·우선순위·세부 단계를 채워줍니다.</translation>
    </message>
    <message>
        <source>All set!</source>
        <translation>준비 끝!</translation>
    </message>
    <message>
        <source>Zarvo will now proactively watch your schedule
and nudge you with desktop alarms. Let&apos;s go!</source>
        <translation>이제 Zarvo가 먼저 일정을 챙겨
데스크톱 알람으로 알려드려요. 바로 시작해볼까요!</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>이전</translation>
    </message>
    <message>
        <source>Get started</source>
        <translation>시작하기</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>다음</translation>
    </message>
    <message>
        <source>Skip</source>
        <translation>건너뛰기</translation>
    </message>
</context>
</TS>
