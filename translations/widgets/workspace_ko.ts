<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
<context>
    <name>WorkspaceDialog</name>
    <message>
        <source>School robot project</source>
        <translation>학교 로봇 프로젝트</translation>
    </message>
    <message>
        <source>Google hackathon</source>
        <translation>구글 해커톤</translation>
    </message>
    <message>
        <source>School assignments (cycle · web-agent)</source>
        <translation>학교 과제 (cycle · web-agent)</translation>
    </message>
    <message>
        <source>Startup course</source>
        <translation>모라벨 창업 교육</translation>
    </message>
    <message>
        <source>Investing</source>
        <translation>투자</translation>
    </message>
    <message>
        <source>Schedule</source>
        <translation>일정</translation>
    </message>
    <message>
        <source>e.g. Google hackathon</source>
        <translation>예: 구글 해커톤</translation>
    </message>
    <message>
        <source>Icon</source>
        <translation>아이콘</translation>
    </message>
    <message>
        <source>Workspace name</source>
        <translation>워크스페이스 이름</translation>
    </message>
    <message>
        <source>Quick setup</source>
        <translation>빠른 설정</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>취소</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>저장</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>추가</translation>
    </message>
    <message>
        <source>Edit workspace</source>
        <translation>워크스페이스 편집</translation>
    </message>
    <message>
        <source>Add workspace</source>
        <translation>워크스페이스 추가</translation>
    </message>
    <message>
        <source>New workspace</source>
        <translation>새 워크스페이스</translation>
    </message>
    <message>
        <source>Delete workspace</source>
        <translation>워크스페이스 삭제</translation>
    </message>
    <message>
        <source>The workspace &quot;%1&quot; and its notes, schedules, chats and bookmarks will be deleted. Continue?</source>
        <translation>&quot;%1&quot; 워크스페이스와 이 안의 메모·스케줄·채팅·북마크가 삭제됩니다. 계속할까요?</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>삭제</translation>
    </message>
</context>
<context>
    <name>WorkspaceOverviewOverlay</name>
    <message>
        <source>Projects %1 · Open %2</source>
        <translation>%1개 프로젝트 · 미완료 %2개</translation>
    </message>
    <message>
        <source>Tasks %1 · Dated %2</source>
        <translation>할 일 %1 · 일정 %2</translation>
    </message>
    <message>
        <source>No tasks</source>
        <translation>할 일이 없어요</translation>
    </message>
    <message>
        <source>All projects overview</source>
        <translation>전체 프로젝트 오버뷰</translation>
    </message>
    <message>
        <source>Upcoming</source>
        <translation>다가오는 일정</translation>
    </message>
    <message>
        <source>All projects · by deadline</source>
        <translation>모든 프로젝트 통합 · 마감 순</translation>
    </message>
    <message>
        <source>No tasks with a deadline yet. Write them in a memo with a date and they gather here.</source>
        <translation>마감일이 있는 할 일이 아직 없어요. 메모에 날짜와 함께 적으면 여기에 모여요.</translation>
    </message>
    <message>
        <source>By project</source>
        <translation>프로젝트별 현황</translation>
    </message>
</context>
<context>
    <name>WorkspaceRail</name>
    <message>
        <source>All</source>
        <translation>전체</translation>
    </message>
    <message>
        <source>View all (every project&apos;s schedule) · long-press for the detailed overview</source>
        <translation>전체 보기 (모든 프로젝트 스케줄) · 길게 누르면 상세 오버뷰</translation>
    </message>
    <message>
        <source>Rename / change icon</source>
        <translation>이름·아이콘 변경</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>삭제</translation>
    </message>
    <message>
        <source>Add workspace</source>
        <translation>워크스페이스 추가</translation>
    </message>
</context>
</TS>
