<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
<context>
    <name>AlarmDialog</name>
    <message>
        <source>Reminder</source>
        <translation>리마인더</translation>
    </message>
    <message>
        <source>Your scheduled reminder is now</source>
        <translation>예정된 알림 시간입니다</translation>
    </message>
    <message>
        <source>Zarvo AI Reminder</source>
        <translation>Zarvo AI 알림</translation>
    </message>
    <message>
        <source>Got it</source>
        <translation>확인</translation>
    </message>
    <message>
        <source>Urgent</source>
        <translation>긴급</translation>
    </message>
    <message>
        <source>Due soon</source>
        <translation>마감임박</translation>
    </message>
    <message>
        <source>Today</source>
        <translation>오늘</translation>
    </message>
    <message>
        <source>Scheduled</source>
        <translation>마감 예정</translation>
    </message>
    <message>
        <source>Someday</source>
        <translation>언젠가</translation>
    </message>
    <message>
        <source>Needs review</source>
        <translation>확인필요</translation>
    </message>
</context>
<context>
    <name>CalendarPanel</name>
    <message>
        <source>M</source>
        <comment>Monday</comment>
        <translation>월</translation>
    </message>
    <message>
        <source>T</source>
        <comment>Tuesday</comment>
        <translation>화</translation>
    </message>
    <message>
        <source>W</source>
        <comment>Wednesday</comment>
        <translation>수</translation>
    </message>
    <message>
        <source>T</source>
        <comment>Thursday</comment>
        <translation>목</translation>
    </message>
    <message>
        <source>F</source>
        <comment>Friday</comment>
        <translation>금</translation>
    </message>
    <message>
        <source>S</source>
        <comment>Saturday</comment>
        <translation>토</translation>
    </message>
    <message>
        <source>S</source>
        <comment>Sunday</comment>
        <translation>일</translation>
    </message>
    <message>
        <source>Close the calendar (Esc)</source>
        <translation>캘린더 닫기 (Esc)</translation>
    </message>
</context>
<context>
    <name>CalendarRepositionButton</name>
    <message>
        <source>← To memo</source>
        <translation>← 메모 쪽으로</translation>
    </message>
    <message>
        <source>Next to List →</source>
        <translation>List 옆으로 →</translation>
    </message>
</context>
<context>
    <name>CalendarScheduleList</name>
    <message>
        <source>All</source>
        <translation>전체</translation>
    </message>
    <message>
        <source>No schedule</source>
        <translation>일정 없음</translation>
    </message>
    <message>
        <source>Upcoming</source>
        <translation>다가오는 일정</translation>
    </message>
    <message>
        <source>No events</source>
        <translation>일정 없음</translation>
    </message>
</context>
</TS>
