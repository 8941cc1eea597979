<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
<context>
    <name>AiPanel</name>
    <message>
        <source>Priority</source>
        <translation>우선순위</translation>
    </message>
    <message>
        <source>Category</source>
        <translation>카테고리</translation>
    </message>
    <message>
        <source>Deadline approaching: </source>
        <translation>마감 임박: </translation>
    </message>
    <message>
        <source>No urgent items.</source>
        <translation>긴급한 일정 없음.</translation>
    </message>
    <message>
        <source>AI Scheduler</source>
        <translation>AI 스케줄러</translation>
    </message>
    <message>
        <source>Urgent</source>
        <translation>긴급</translation>
    </message>
    <message>
        <source>Today</source>
        <translation>오늘</translation>
    </message>
    <message>
        <source>All</source>
        <translation>전체</translation>
    </message>
    <message>
        <source>Review</source>
        <translation>확인</translation>
    </message>
    <message>
        <source>Write notes and AI will analyze</source>
        <translation>메모를 작성하면 AI가 분석합니다</translation>
    </message>
    <message>
        <source>Start typing in the notepad</source>
        <translation>왼쪽 메모장에 할 일을 적어보세요</translation>
    </message>
    <message>
        <source>Drag to calendar to schedule</source>
        <translation>캘린더에 드래그하여 일정 등록</translation>
    </message>
    <message>
        <source>More Info Needed</source>
        <translation>추가 정보 필요</translation>
    </message>
    <message>
        <source>AI had trouble understanding this. Please add more details.</source>
        <translation>AI가 이 항목을 파악하기 어렵습니다. 좀 더 구체적으로 작성해주세요.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>확인</translation>
    </message>
</context>
<context>
    <name>CompletionUndoNotice</name>
    <message>
        <source>Undo</source>
        <translation>실행 취소</translation>
    </message>
</context>
<context>
    <name>ExpiredTaskDialog</name>
    <message>
        <source>items</source>
        <translation>건</translation>
    </message>
    <message>
        <source>Past Due Tasks</source>
        <translation>기한이 지난 할일</translation>
    </message>
    <message>
        <source>Tasks past their deadline have been detected.
They will be automatically cleaned up on confirmation.</source>
        <translation>마감 기한이 지난 할일이 감지되었습니다.
확인하시면 목록에서 자동으로 정리됩니다.</translation>
    </message>
    <message>
        <source>Expired</source>
        <translation>만료됨</translation>
    </message>
    <message>
        <source>Will be cleaned from your memo</source>
        <translation>메모에서 자동으로 정리됩니다</translation>
    </message>
    <message>
        <source>Got it</source>
        <translation>확인</translation>
    </message>
</context>
<context>
    <name>TaskDetailDialog</name>
    <message>
        <source>Urgent</source>
        <translation>긴급</translation>
    </message>
    <message>
        <source>Due Soon</source>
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
        <source>Review</source>
        <translation>미정</translation>
    </message>
    <message>
        <source>Class</source>
        <translation>수업·과제</translation>
    </message>
    <message>
        <source>Startup</source>
        <translation>창업·공모전</translation>
    </message>
    <message>
        <source>Investment</source>
        <translation>투자·사업</translation>
    </message>
    <message>
        <source>Personal</source>
        <translation>개인</translation>
    </message>
    <message>
        <source>General</source>
        <translation>일반</translation>
    </message>
    <message>
        <source>Content</source>
        <translation>내용</translation>
    </message>
    <message>
        <source>Details</source>
        <translation>세부사항</translation>
    </message>
    <message>
        <source>Record context, links, and checkpoints for this task.</source>
        <translation>작업에 필요한 구체적인 맥락, 링크, 체크 포인트를 기록하세요.</translation>
    </message>
    <message>
        <source>Send to user</source>
        <translation>다른 사용자에게 보내기</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>보내기</translation>
    </message>
    <message>
        <source>Priority</source>
        <translation>우선순위</translation>
    </message>
    <message>
        <source>Category</source>
        <translation>카테고리</translation>
    </message>
    <message>
        <source>Deadline</source>
        <translation>마감일</translation>
    </message>
    <message>
        <source>Set Cycle</source>
        <translation>Cycle 설정</translation>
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
        <source>Task sent.</source>
        <translation>작업을 보냈습니다.</translation>
    </message>
    <message>
        <source>Could not send task.</source>
        <translation>작업을 보낼 수 없습니다.</translation>
    </message>
</context>
</TS>
