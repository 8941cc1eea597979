<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
<context>
    <name>AiChatBar</name>
    <message>
        <source>Stop</source>
        <translation>중지</translation>
    </message>
</context>
<context>
    <name>ApprovalCard</name>
    <message>
        <source>Allow once</source>
        <translation>이번만 허용</translation>
    </message>
    <message>
        <source>Allow for the rest of this run</source>
        <translation>이번 실행 동안 허용</translation>
    </message>
    <message>
        <source>Deny</source>
        <translation>거절</translation>
    </message>
</context>
<context>
    <name>BrowserAgentStrip</name>
    <message>
        <source>Stopping agent...</source>
        <translation>에이전트 중지 중...</translation>
    </message>
    <message>
        <source>Browser agent running</source>
        <translation>브라우저 에이전트 실행 중</translation>
    </message>
    <message>
        <source>Browser agent is waiting for input. Answer on the highlighted task card in the AI Scheduler panel.</source>
        <translation>브라우저 에이전트가 입력을 기다립니다. AI 스케줄러 패널에서 해당 할일 카드에 답변을 적어 주세요.</translation>
    </message>
</context>
<context>
    <name>SavedFilesPanel</name>
    <message>
        <source>Open</source>
        <translation>열기</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>삭제</translation>
    </message>
    <message>
        <source>Saved Files</source>
        <translation>저장된 파일</translation>
    </message>
    <message>
        <source>No saved files</source>
        <translation>저장된 파일이 없습니다</translation>
    </message>
    <message>
        <source>Files attached in AI chat will be saved here</source>
        <translation>AI 채팅에서 파일을 첨부하면 여기에 저장됩니다</translation>
    </message>
    <message>
        <source>Delete File</source>
        <translation>파일 삭제</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>취소</translation>
    </message>
</context>
<context>
    <name>VoiceModeBar</name>
    <message>
        <source>End</source>
        <translation>종료</translation>
    </message>
    <message>
        <source>Listening...</source>
        <translation>듣고 있어요...</translation>
    </message>
    <message>
        <source>AI thinking...</source>
        <translation>AI가 생각하는 중...</translation>
    </message>
    <message>
        <source>AI speaking...</source>
        <translation>AI가 말하는 중...</translation>
    </message>
    <message>
        <source>Voice mode</source>
        <translation>음성 대화 모드</translation>
    </message>
</context>
</TS>
