<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
<context>
    <name>GmailService</name>
    <message>
        <source>(part of the mail body left out)</source>
        <translation>(이메일 본문 일부 생략)</translation>
    </message>
</context>
<context>
    <name>OutlookService</name>
    <message>
        <source>Outlook is connected</source>
        <translation>Outlook 연결이 완료됐어요</translation>
    </message>
    <message>
        <source>Couldn&apos;t connect Outlook</source>
        <translation>Outlook 연결에 실패했어요</translation>
    </message>
    <message>
        <source>You can close this window.</source>
        <translation>이 창은 닫아도 괜찮아요.</translation>
    </message>
    <message>
        <source>Go back to the Zarvo app.</source>
        <translation>Zarvo 앱으로 돌아가면 됩니다.</translation>
    </message>
</context>
</TS>
