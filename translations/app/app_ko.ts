<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
<context>
    <name>ZarvoHome</name>
    <message>
        <source>Zarvo cannot save to its data folder: %1
Changes in this session are kept only until the app closes. Check that the folder is writable and the disk has space.</source>
        <translation>데이터 폴더에 저장할 수 없습니다: %1
이번 세션의 변경 내용은 앱을 닫을 때까지만 유지됩니다. 폴더의 쓰기 권한과 남은 공간을 확인해 주세요.</translation>
    </message>
</context>
<context>
    <name>ZarvoSplash</name>
    <message>
        <source>Just write. AI handles the rest.</source>
        <translation>적기만 하면, AI가 알아서.</translation>
    </message>
</context>
</TS>
