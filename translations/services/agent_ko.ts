<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
<context>
    <name>ToolConsent</name>
    <message>
        <source>Command</source>
        <translation>명령</translation>
    </message>
    <message>
        <source>Folder</source>
        <translation>폴더</translation>
    </message>
    <message>
        <source>Program</source>
        <translation>프로그램</translation>
    </message>
    <message>
        <source>Arguments</source>
        <translation>인자</translation>
    </message>
    <message>
        <source>Path</source>
        <translation>경로</translation>
    </message>
    <message>
        <source>Content</source>
        <translation>내용</translation>
    </message>
    <message>
        <source>Append</source>
        <translation>이어 쓰기</translation>
    </message>
    <message>
        <source>Source</source>
        <translation>원본</translation>
    </message>
    <message>
        <source>Destination</source>
        <translation>대상</translation>
    </message>
    <message>
        <source>Text</source>
        <translation>입력할 글</translation>
    </message>
    <message>
        <source>Key</source>
        <translation>키</translation>
    </message>
    <message>
        <source>Button</source>
        <translation>버튼</translation>
    </message>
    <message>
        <source>Window title</source>
        <translation>창 제목</translation>
    </message>
    <message>
        <source>Recipient</source>
        <translation>받는 사람</translation>
    </message>
    <message>
        <source>Message</source>
        <translation>메시지</translation>
    </message>
    <message>
        <source>File</source>
        <translation>파일</translation>
    </message>
    <message>
        <source>Prompt</source>
        <translation>프롬프트</translation>
    </message>
    <message>
        <source>Operation</source>
        <translation>동작</translation>
    </message>
    <message>
        <source>Run this command?</source>
        <translation>명령을 실행할까요?</translation>
    </message>
    <message>
        <source>Start this program?</source>
        <translation>프로그램을 실행할까요?</translation>
    </message>
    <message>
        <source>Write this file?</source>
        <translation>파일에 쓸까요?</translation>
    </message>
    <message>
        <source>Copy this file?</source>
        <translation>파일을 복사할까요?</translation>
    </message>
    <message>
        <source>Type this?</source>
        <translation>키보드로 입력할까요?</translation>
    </message>
    <message>
        <source>Click here?</source>
        <translation>이 위치를 클릭할까요?</translation>
    </message>
    <message>
        <source>Switch to this window?</source>
        <translation>이 창으로 전환할까요?</translation>
    </message>
    <message>
        <source>Operate this app?</source>
        <translation>앱을 조작할까요?</translation>
    </message>
    <message>
        <source>Write or open this document?</source>
        <translation>문서를 만들거나 열까요?</translation>
    </message>
    <message>
        <source>Send on KakaoTalk?</source>
        <translation>카카오톡으로 보낼까요?</translation>
    </message>
    <message>
        <source>Send this job to Cursor?</source>
        <translation>Cursor에 작업을 보낼까요?</translation>
    </message>
    <message>
        <source>Run Claude Code here?</source>
        <translation>Claude Code를 실행할까요?</translation>
    </message>
    <message>
        <source>Send this mail?</source>
        <translation>메일을 보낼까요?</translation>
    </message>
    <message>
        <source>Run this step?</source>
        <translation>이 단계를 실행할까요?</translation>
    </message>
    <message>
        <source>This command names a protected place: </source>
        <translation>이 명령은 보호된 위치를 가리킵니다: </translation>
    </message>
</context>
</TS>
