<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
<context>
    <name>SessionController</name>
    <message>
        <source>Sign in was cancelled.</source>
        <translation>로그인이 취소되었습니다.</translation>
    </message>
</context>
</TS>
