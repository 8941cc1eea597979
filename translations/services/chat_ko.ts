<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
<context>
    <name>ChatController</name>
    <message>
        <source>Chat %1</source>
        <translation>채팅 %1</translation>
    </message>
</context>
<context>
    <name>ChatTexts</name>
    <message>
        <source>Send a coding task to the Cursor IDE (--ask: ask only, --noenter: type without sending)</source>
        <translation>Cursor IDE에 코딩 작업 보내기 (--ask: 질문만, --noenter: 입력만)</translation>
    </message>
    <message>
        <source>Same as /cursor</source>
        <translation>/cursor와 같아요</translation>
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
