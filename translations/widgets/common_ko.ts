<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
<context>
    <name>ApprovalCard</name>
    <message>
        <source>No answer within %1 min counts as Deny.</source>
        <translation>%1분 안에 답하지 않으면 거절로 처리됩니다.</translation>
    </message>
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
    <message>
        <source>%1 invisible or control characters are shown as ⟨…⟩ marks.</source>
        <translation>보이지 않거나 제어용인 문자 %1개를 ⟨…⟩ 표시로 보여 줍니다.</translation>
    </message>
    <message>
        <source>Scroll to the end to allow.</source>
        <translation>끝까지 스크롤해야 허용할 수 있습니다.</translation>
    </message>
    <message>
        <source>1 line</source>
        <translation>1줄</translation>
    </message>
    <message>
        <source>%1 lines</source>
        <translation>%1줄</translation>
    </message>
    <message>
        <source>1 character</source>
        <translation>1자</translation>
    </message>
    <message>
        <source>%1 characters</source>
        <translation>%1자</translation>
    </message>
    <message>
        <source>1 invisible or control character is shown as a ⟨…⟩ mark.</source>
        <translation>보이지 않거나 제어용인 문자 1개를 ⟨…⟩ 표시로 보여 줍니다.</translation>
    </message>
    <message>
        <source>Text that can pass for other text is marked: letters of another script inside a word, stacked accents, or characters not in their usual form.</source>
        <translation>다른 글자로 보일 수 있는 글자를 표시했습니다: 단어 안의 다른 문자 체계 글자, 겹쳐 쓴 기호, 표준형이 아닌 글자.</translation>
    </message>
</context>
<context>
    <name>ConsentOverlay</name>
    <message>
        <source>(none)</source>
        <translation>(지정 없음)</translation>
    </message>
    <message>
        <source>📨 Remote job running — %1</source>
        <translation>📨 원격 작업 실행 중 — %1</translation>
    </message>
    <message>
        <source>Folder: </source>
        <translation>폴더: </translation>
    </message>
    <message>
        <source>Prompt: </source>
        <translation>요청: </translation>
    </message>
</context>
<context>
    <name>DiscardQuestion</name>
    <message>
        <source>Discard your changes?</source>
        <translation>변경한 내용을 버릴까요?</translation>
    </message>
    <message>
        <source>What you typed here will be lost.</source>
        <translation>여기에 입력한 내용이 사라져요.</translation>
    </message>
    <message>
        <source>Keep editing</source>
        <translation>계속 편집</translation>
    </message>
    <message>
        <source>Discard</source>
        <translation>버리기</translation>
    </message>
</context>
<context>
    <name>NoticeToasts</name>
    <message>
        <source>OK</source>
        <translation>확인</translation>
    </message>
    <message>
        <source>Close this notice</source>
        <translation>이 알림 닫기</translation>
    </message>
</context>
<context>
    <name>RemovalUndoNotice</name>
    <message>
        <source>Page &quot;%1&quot; deleted</source>
        <translation>페이지 &quot;%1&quot;을(를) 삭제했어요</translation>
    </message>
    <message>
        <source>Chat &quot;%1&quot; deleted</source>
        <translation>대화 &quot;%1&quot;을(를) 삭제했어요</translation>
    </message>
    <message>
        <source>Undo</source>
        <translation>실행 취소</translation>
    </message>
</context>
<context>
    <name>ResizableSplitView</name>
    <message>
        <source>Open memo pad</source>
        <translation>메모 패드 열기</translation>
    </message>
</context>
</TS>
