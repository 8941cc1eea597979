<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
<context>
    <name>RemoteDispatchService</name>
    <message>
        <source>Remote receiving started</source>
        <translation>원격 수신 시작</translation>
    </message>
    <message>
        <source>Waiting for commands from your phone...</source>
        <translation>모바일 명령을 기다리는 중...</translation>
    </message>
    <message>
        <source>Remote receiving stopped</source>
        <translation>원격 수신 중단</translation>
    </message>
    <message>
        <source>Sign-in expired</source>
        <translation>인증 만료</translation>
    </message>
    <message>
        <source>Couldn&apos;t refresh the Google token — retrying in 30 seconds</source>
        <translation>Google 토큰 갱신 실패 — 30초 후 재시도</translation>
    </message>
    <message>
        <source>Remote receiving error</source>
        <translation>원격 수신 오류</translation>
    </message>
    <message>
        <source>Remote command received</source>
        <translation>원격 명령 수신</translation>
    </message>
    <message>
        <source>Refused: this desktop has no approval step for remote jobs.</source>
        <translation>이 데스크톱에 원격 작업 승인 단계가 없어 거부했습니다.</translation>
    </message>
    <message>
        <source>Error while approving the remote job: </source>
        <translation>원격 작업 승인 중 오류: </translation>
    </message>
    <message>
        <source>Remote command refused</source>
        <translation>원격 명령 거부</translation>
    </message>
    <message>
        <source>Tool error: %1</source>
        <translation>도구 실행 예외: %1</translation>
    </message>
</context>
<context>
    <name>RemoteJobConsent</name>
    <message>
        <source>Remote jobs never run in a protected folder: </source>
        <translation>보호된 폴더에서는 원격 작업을 실행하지 않습니다: </translation>
    </message>
    <message>
        <source>Run a remote coding job in this folder?</source>
        <translation>원격 코딩 작업을 이 폴더에서 실행할까요?</translation>
    </message>
    <message>
        <source>(none)</source>
        <translation>(지정 없음)</translation>
    </message>
    <message>
        <source>Program: </source>
        <translation>프로그램: </translation>
    </message>
    <message>
        <source>Folder: </source>
        <translation>폴더: </translation>
    </message>
    <message>
        <source>Prompt: </source>
        <translation>요청: </translation>
    </message>
    <message>
        <source>Allowing adds this folder to the allowed folders in Settings.</source>
        <translation>허용하면 이 폴더가 설정의 허용 폴더 목록에 추가됩니다.</translation>
    </message>
    <message>
        <source>The user declined the job on this desktop (denied, or no answer within 2 minutes).</source>
        <translation>사용자가 이 데스크톱에서 작업을 거절했습니다 (거부 또는 2분 안에 응답 없음).</translation>
    </message>
</context>
</TS>
