<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
<context>
    <name>RunOutcome</name>
    <message>
        <source>- Step %1: </source>
        <translation>- %1단계: </translation>
    </message>
    <message>
        <source>Failed steps:</source>
        <translation>실패한 단계:</translation>
    </message>
</context>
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
<context>
    <name>UserErrorText</name>
    <message>
        <source>Couldn&apos;t reach the server. Check your internet connection and try again.</source>
        <translation>서버에 연결할 수 없어요. 인터넷 연결을 확인한 뒤 다시 시도해 주세요.</translation>
    </message>
    <message>
        <source>The answer took too long. Please try again in a moment.</source>
        <translation>응답이 너무 오래 걸렸어요. 잠시 후 다시 시도해 주세요.</translation>
    </message>
    <message>
        <source>Your sign-in has expired. Please sign in again and retry.</source>
        <translation>로그인이 만료되었어요. 다시 로그인한 뒤 시도해 주세요.</translation>
    </message>
    <message>
        <source>This account isn&apos;t allowed to do that. Check the account&apos;s permissions.</source>
        <translation>이 계정으로는 사용할 수 없는 기능이에요. 계정 권한을 확인해 주세요.</translation>
    </message>
    <message>
        <source>Too many requests right now. Wait a moment and try again.</source>
        <translation>요청이 너무 많아요. 잠시 기다린 뒤 다시 시도해 주세요.</translation>
    </message>
    <message>
        <source>The AI service isn&apos;t available right now. Please try again later.</source>
        <translation>AI 서비스가 지금 응답하지 않아요. 잠시 후 다시 시도해 주세요.</translation>
    </message>
    <message>
        <source>The AI&apos;s answer couldn&apos;t be read. Please try again.</source>
        <translation>AI의 응답을 읽을 수 없었어요. 다시 시도해 주세요.</translation>
    </message>
    <message>
        <source>The microphone isn&apos;t available. Check that one is connected and that microphone access is allowed.</source>
        <translation>마이크를 사용할 수 없어요. 마이크가 연결되어 있는지, 마이크 권한이 허용되어 있는지 확인해 주세요.</translation>
    </message>
    <message>
        <source>Something went wrong. Please try again.</source>
        <translation>문제가 발생했어요. 다시 시도해 주세요.</translation>
    </message>
</context>
</TS>
