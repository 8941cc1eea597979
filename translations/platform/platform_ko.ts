<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
<context>
    <name>PythonRuntimeBootstrap</name>
    <message>
        <source>Python runtime ready</source>
        <translation>Python 런타임 준비 완료</translation>
    </message>
    <message>
        <source>Installing playwright · httpx… (~20MB, please wait a moment)</source>
        <translation>playwright · httpx 설치 중… (~20MB, 잠시만 기다려 주세요)</translation>
    </message>
    <message>
        <source>Installing pip…</source>
        <translation>pip 설치 중…</translation>
    </message>
    <message>
        <source>pip installation failed: </source>
        <translation>pip 설치 실패: </translation>
    </message>
    <message>
        <source>Package installation failed: </source>
        <translation>패키지 설치 실패: </translation>
    </message>
    <message>
        <source>playwright/httpx still can&apos;t be imported after installing.</source>
        <translation>설치 후에도 playwright/httpx import 에 실패했습니다.</translation>
    </message>
    <message>
        <source>Couldn&apos;t create the Python runtime: </source>
        <translation>Python 런타임 생성 실패: </translation>
    </message>
    <message>
        <source>Stopped after running past its time limit</source>
        <translation>시간 제한을 넘어 종료했습니다</translation>
    </message>
    <message>
        <source>Stopped</source>
        <translation>중지되었습니다</translation>
    </message>
    <message>
        <source>Package without a pinned SHA-256: </source>
        <translation>고정된 SHA-256이 없는 패키지: </translation>
    </message>
    <message>
        <source>the download was interrupted</source>
        <translation>다운로드가 중단되었습니다</translation>
    </message>
    <message>
        <source>Download failed (%1): HTTP %2</source>
        <translation>다운로드 실패 (%1): HTTP %2</translation>
    </message>
    <message>
        <source>the SHA-256 differs from the pinned one (%1)</source>
        <translation>SHA-256이 고정 값과 다릅니다 (%1)</translation>
    </message>
    <message>
        <source>Can&apos;t create the runtime&apos;s lock file: </source>
        <translation>런타임 잠금 파일을 만들 수 없습니다: </translation>
    </message>
    <message>
        <source>the pip installer has no SHA-256 set</source>
        <translation>pip 설치 프로그램의 SHA-256이 설정되지 않았습니다</translation>
    </message>
</context>
<context>
    <name>SandboxNetwork</name>
    <message>
        <source>this machine has no network device for it</source>
        <translation>이 컴퓨터에 쓸 수 있는 네트워크 장치가 없습니다</translation>
    </message>
    <message>
        <source>no trusted network stack is installed</source>
        <translation>믿을 수 있는 네트워크 스택이 설치되어 있지 않습니다</translation>
    </message>
    <message>
        <source>the network stack did not come up in time</source>
        <translation>네트워크 스택이 제시간에 준비되지 않았습니다</translation>
    </message>
    <message>
        <source>the network stack could not be set up</source>
        <translation>네트워크 스택을 준비할 수 없었습니다</translation>
    </message>
    <message>
        <source>the network stack ended before it was ready</source>
        <translation>네트워크 스택이 준비되기 전에 끝났습니다</translation>
    </message>
    <message>
        <source>the network stack cannot start</source>
        <translation>네트워크 스택을 시작할 수 없습니다</translation>
    </message>
    <message>
        <source>this machine&apos;s addresses could not be closed off</source>
        <translation>이 컴퓨터의 주소를 막을 수 없었습니다</translation>
    </message>
</context>
</TS>
