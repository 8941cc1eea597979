<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
<context>
    <name>MemoPad</name>
    <message>
        <source>Tasks, deadlines, ideas... write freely

Examples:
- Submit homework (by tomorrow)
- Competition docs due 3/25
- Prepare startup pitch
- Someday update portfolio

Press Enter and AI will auto-analyze</source>
        <translation>할 일, 마감일, 아이디어... 자유롭게 적으세요

예시:
- 알고리즘 과제 제출 (내일까지)
- 공모전 서류 제출 3/25
- 창업 발표 자료 준비
- 언젠가 포트폴리오 정리

Enter를 누르면 AI가 자동으로 분석합니다</translation>
    </message>
</context>
<context>
    <name>MemoPadHeader</name>
    <message>
        <source>Notes</source>
        <translation>메모</translation>
    </message>
    <message>
        <source>Refresh data from cloud</source>
        <translation>클라우드에서 최신 데이터 가져오기</translation>
    </message>
    <message>
        <source>Sign in with Google to sync</source>
        <translation>Google 로그인 후 사용할 수 있습니다</translation>
    </message>
    <message>
        <source>Cloud sync failed — sign in again</source>
        <translation>클라우드 동기화 실패 — 다시 로그인해 주세요</translation>
    </message>
    <message>
        <source>Notes</source>
        <comment>centre mode</comment>
        <translation>메모</translation>
    </message>
    <message>
        <source>Chat</source>
        <comment>centre mode</comment>
        <translation>채팅</translation>
    </message>
    <message>
        <source>Screenshot</source>
        <translation>스크린샷</translation>
    </message>
    <message>
        <source>Sort</source>
        <translation>정렬</translation>
    </message>
    <message>
        <source>Sorted</source>
        <translation>정렬됨</translation>
    </message>
</context>
<context>
    <name>MemoPadText</name>
    <message>
        <source>%1 to capture the screen → tasks added automatically
(or click to use the clipboard image now)</source>
        <translation>%1로 화면 캡처 → 자동으로 할일 추가
(또는 클릭으로 클립보드 이미지 즉시 처리)</translation>
    </message>
    <message>
        <source>%1 → select a screen area → Zarvo adds the tasks for you!
(Already captured? Click again)</source>
        <translation>%1 → 화면 영역 선택 → Zarvo가 자동으로 할일을 추가해요!
(이미 캡처했다면 다시 클릭)</translation>
    </message>
    <message>
        <source>Nothing was pasted: the text has %1 characters, and one paste into the memo can hold at most %2. Paste it in smaller parts.</source>
        <translation>붙여넣지 않았습니다: 텍스트가 %1자로, 메모에는 한 번에 최대 %2자까지 붙여넣을 수 있어요. 나누어 붙여넣어 주세요.</translation>
    </message>
</context>
<context>
    <name>MemoSelectionToolbar</name>
    <message>
        <source>Star</source>
        <translation>중요</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>조사</translation>
    </message>
    <message>
        <source>Calendar</source>
        <translation>캘린더</translation>
    </message>
</context>
<context>
    <name>MemoSortedView</name>
    <message>
        <source>Write a memo to see the organized view</source>
        <translation>메모를 작성하면 정리된 뷰가 표시됩니다</translation>
    </message>
</context>
<context>
    <name>QuickAddDialogs</name>
    <message>
        <source>Cancel</source>
        <translation>취소</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>추가</translation>
    </message>
    <message>
        <source>Quick memo</source>
        <translation>빠른 메모 추가</translation>
    </message>
    <message>
        <source>Write today&apos;s tasks or plans freely</source>
        <translation>오늘 할 일이나 일정을 자유롭게 적어주세요</translation>
    </message>
    <message>
        <source>Add as urgent</source>
        <translation>긴급으로 추가</translation>
    </message>
    <message>
        <source>Quick add</source>
        <translation>박스형 빠른 추가</translation>
    </message>
    <message>
        <source>Task / event</source>
        <translation>할 일/일정</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>날짜</translation>
    </message>
    <message>
        <source>e.g. today, tomorrow 3pm, May 10</source>
        <translation>예: 오늘, 내일 3시, 5월 10일</translation>
    </message>
</context>
</TS>
