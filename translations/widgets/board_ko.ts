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
    <message>
        <source>Tasks</source>
        <translation>할일</translation>
    </message>
    <message>
        <source>Cycle</source>
        <translation>사이클</translation>
    </message>
    <message>
        <source>Grid</source>
        <translation>그리드</translation>
    </message>
    <message>
        <source>List</source>
        <translation>목록</translation>
    </message>
    <message>
        <source>%1 urgent — %2</source>
        <translation>%1개 긴급 — %2</translation>
    </message>
    <message>
        <source>%1 remaining, %2 done. Focus on urgent items first.</source>
        <translation>총 %1개 남음, %2개 완료. 긴급 항목부터 처리하세요.</translation>
    </message>
    <message>
        <source>No urgents, but %1 deadlines approaching.</source>
        <translation>급한 건 없지만 %1개 마감이 다가옵니다.</translation>
    </message>
    <message>
        <source>You have %1 tasks for today.</source>
        <translation>오늘 할 일 %1개가 있어요.</translation>
    </message>
    <message>
        <source>Good progress! %1 completed so far.</source>
        <translation>잘 진행되고 있어요! %1개 완료됨.</translation>
    </message>
    <message>
        <source>Managing %1 items, %2 completed.</source>
        <translation>%1개 항목 관리 중, %2개 완료.</translation>
    </message>
    <message>
        <source>%1 Cycle(s) completed!</source>
        <translation>자는 동안 %1개 사이클 완료!</translation>
    </message>
</context>
<context>
    <name>BrowserAgentRow</name>
    <message>
        <source>The agent needs your input:</source>
        <translation>에이전트가 확인이 필요해요:</translation>
    </message>
    <message>
        <source>Skip</source>
        <translation>건너뛰기</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>전달</translation>
    </message>
    <message>
        <source>Password · OTP (hidden)</source>
        <translation>비밀번호·OTP (가려짐)</translation>
    </message>
    <message>
        <source>Answer or sign-in details</source>
        <translation>답변 또는 로그인 정보</translation>
    </message>
    <message>
        <source>Plain input</source>
        <translation>일반 입력</translation>
    </message>
    <message>
        <source>Sensitive input</source>
        <translation>민감 입력</translation>
    </message>
</context>
<context>
    <name>CompletionUndoNotice</name>
    <message>
        <source>Undo</source>
        <translation>실행 취소</translation>
    </message>
    <message>
        <source>Completed &quot;%1&quot;</source>
        <translation>&quot;%1&quot; 완료</translation>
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
    <name>FullscreenImageViewer</name>
    <message>
        <source>Fit to screen</source>
        <translation>화면에 맞춤</translation>
    </message>
</context>
<context>
    <name>TaskCard</name>
    <message>
        <source>%1s</source>
        <translation>%1초</translation>
    </message>
    <message>
        <source>%1m %2s</source>
        <translation>%1분 %2초</translation>
    </message>
    <message>
        <source>Enrich info (auto)</source>
        <translation>정보보강(자동)</translation>
    </message>
    <message>
        <source>Photo</source>
        <translation>사진</translation>
    </message>
    <message>
        <source>Enriched</source>
        <translation>보강됨</translation>
    </message>
    <message>
        <source>Enriching...</source>
        <translation>보강 중...</translation>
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
        <translation>사이클 설정</translation>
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
    <message>
        <source>Enrich with AI</source>
        <translation>AI로 정보 보강하기</translation>
    </message>
    <message>
        <source>Task Settings</source>
        <translation>할일 설정</translation>
    </message>
    <message>
        <source>Attached screenshot</source>
        <translation>첨부 스크린샷</translation>
    </message>
    <message>
        <source>View larger</source>
        <translation>크게 보기</translation>
    </message>
    <message>
        <source>Select</source>
        <translation>선택</translation>
    </message>
    <message>
        <source>URL link</source>
        <translation>URL 링크</translation>
    </message>
    <message>
        <source>AI analysis</source>
        <translation>AI 분석</translation>
    </message>
    <message>
        <source>AI analysis result</source>
        <translation>AI 분석 결과</translation>
    </message>
    <message>
        <source>URL analyzed</source>
        <translation>URL 분석 완료</translation>
    </message>
    <message>
        <source>AI enrichment</source>
        <translation>AI 보강 정보</translation>
    </message>
    <message>
        <source>Enriched %1</source>
        <translation>%1 보강</translation>
    </message>
    <message>
        <source>Subtasks</source>
        <translation>하위 단계</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>닫기</translation>
    </message>
</context>
<context>
    <name>TaskPalette</name>
    <message>
        <source>Class·HW</source>
        <translation>수업·과제</translation>
    </message>
    <message>
        <source>Startup·Contest</source>
        <translation>창업·공모전</translation>
    </message>
    <message>
        <source>Invest·Business</source>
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
</context>
</TS>
