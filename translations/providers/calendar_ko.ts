<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
<context>
    <name>AutoScheduleController</name>
    <message>
        <source>Auto-added %1 task(s) from Mail/Notion — %2</source>
        <translation>메일·Notion에서 할일 %1개를 자동 추가했어요 — %2</translation>
    </message>
    <message>
        <source>Auto-scheduler: added %1 task(s) detected from your mail/Notion.</source>
        <translation>자동 스케줄링: 메일/노션에서 할일 %1개를 인식해 추가했어요.</translation>
    </message>
    <message>
        <source>Auto-scheduler: no new tasks found in your mail/Notion.</source>
        <translation>자동 스케줄링: 새로 추가할 할일을 찾지 못했어요.</translation>
    </message>
</context>
<context>
    <name>CalendarController</name>
    <message>
        <source>✅ 📅 Saved %1 event(s) to Google Calendar.</source>
        <translation>✅ 📅 %1개 일정을 구글 캘린더에 저장했습니다.</translation>
    </message>
    <message>
        <source> (%1 without a date left out)</source>
        <translation> (날짜 미정 %1개는 제외)</translation>
    </message>
    <message>
        <source>Nothing to save. Only tasks with a date go to the calendar. (%1 without a date)</source>
        <translation>저장할 수 있는 일정이 없습니다. 날짜가 있는 태스크만 캘린더에 저장됩니다. (날짜 미정 %1개)</translation>
    </message>
    <message>
        <source>No new events to save. (Already synced)</source>
        <translation>새로 저장할 일정이 없습니다. (이미 동기화됨)</translation>
    </message>
    <message>
        <source>Google Calendar not connected. Please sign in via Settings.</source>
        <translation>구글 캘린더가 연결되지 않았습니다. 설정에서 Google 로그인을 해주세요.</translation>
    </message>
</context>
</TS>
