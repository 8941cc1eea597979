<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
<context>
    <name>StartFailureDialog</name>
    <message>
        <source>Zarvo cannot start</source>
        <translation>Zarvo를 시작할 수 없습니다</translation>
    </message>
    <message>
        <source>Zarvo is already running for this data folder but does not answer.</source>
        <translation>이 데이터 폴더로 Zarvo가 이미 실행 중이지만 응답하지 않습니다.</translation>
    </message>
    <message>
        <source>Close the running Zarvo, or end its process, and start Zarvo again.</source>
        <translation>실행 중인 Zarvo를 닫거나 그 프로세스를 끝낸 뒤 Zarvo를 다시 시작하세요.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>확인</translation>
    </message>
</context>
<context>
    <name>ZarvoHome</name>
    <message>
        <source>Zarvo cannot save to its data folder: %1
Changes in this session are kept only until the app closes. Check that the folder is writable and the disk has space.</source>
        <translation>데이터 폴더에 저장할 수 없습니다: %1
이번 세션의 변경 내용은 앱을 닫을 때까지만 유지됩니다. 폴더의 쓰기 권한과 남은 공간을 확인해 주세요.</translation>
    </message>
    <message>
        <source>The server lacked %1 page(s) this device holds, as after a restore from an older copy. They were kept here and sent up again.</source>
        <translation>서버에 이 기기의 페이지 %1개가 없었습니다(이전 사본으로 복원된 경우처럼). 페이지는 이 기기에 그대로 두고 서버에 다시 올렸습니다.</translation>
    </message>
    <message>
        <source>Zarvo could not read its saved data and started with an empty store. The damaged file is kept as %1.</source>
        <translation>Zarvo가 저장된 데이터를 읽을 수 없어 빈 저장소로 시작했습니다. 손상된 파일은 %1(으)로 보관되어 있습니다.</translation>
    </message>
    <message>
        <source>Zarvo could not read your old settings file %1 (%2), so nothing was taken from it. It will try again at the next start.</source>
        <translation>이전 설정 파일 %1을(를) 읽을 수 없어(%2) 아무것도 가져오지 못했습니다. 다음에 시작할 때 다시 시도합니다.</translation>
    </message>
    <message>
        <source>Your old settings file is damaged (%1) and was not taken over. It is kept as %2.</source>
        <translation>이전 설정 파일이 손상되어(%1) 가져오지 못했습니다. %2(으)로 보관되어 있습니다.</translation>
    </message>
    <message>
        <source>An earlier Zarvo left its lock %1 behind without answering; this start took it over.</source>
        <translation>응답하지 않는 이전 Zarvo가 잠금 파일 %1을(를) 남겨 두어 이번 실행이 넘겨받았습니다.</translation>
    </message>
    <message>
        <source>An earlier Zarvo left its lock %1 behind and it cannot be removed, so Zarvo started without it. Do not start Zarvo a second time with this data folder.</source>
        <translation>이전 Zarvo가 남긴 잠금 파일 %1을(를) 지울 수 없어 잠금 없이 시작했습니다. 이 데이터 폴더로 Zarvo를 한 번 더 실행하지 마세요.</translation>
    </message>
    <message>
        <source>%1 page(s) removed on another device left this one too. A copy of each is kept on this device for %2 days: restore it in Settings, under Cloud Sync.</source>
        <translation>다른 기기에서 삭제된 페이지 %1개가 이 기기에서도 사라졌습니다. 각 페이지의 사본은 이 기기에 %2일 동안 보관되며, 설정의 클라우드 동기화에서 되돌릴 수 있습니다.</translation>
    </message>
    <message>
        <source>Zarvo&apos;s saved data file disappeared while Zarvo was running. Nothing was lost: everything was saved again to a new file.</source>
        <translation>Zarvo가 실행되는 동안 저장 데이터 파일이 사라졌습니다. 잃은 것은 없습니다: 모든 내용을 새 파일에 다시 저장했습니다.</translation>
    </message>
    <message>
        <source>Zarvo&apos;s saved data file was replaced or damaged while Zarvo was running. Nothing was lost: everything was saved again to a new file, and the file found there is kept as %1.</source>
        <translation>Zarvo가 실행되는 동안 저장 데이터 파일이 바뀌었거나 손상되었습니다. 잃은 것은 없습니다: 모든 내용을 새 파일에 다시 저장했고, 그 자리에 있던 파일은 %1(으)로 보관했습니다.</translation>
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
