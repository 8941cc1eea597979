<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
<context>
    <name>CloudPassphraseDialog</name>
    <message>
        <source>Set a vault passphrase</source>
        <translation>보관함 암호 설정</translation>
    </message>
    <message>
        <source>Enter your vault passphrase</source>
        <translation>보관함 암호 입력</translation>
    </message>
    <message>
        <source>The IDs, passwords and notes in the cloud copy are sealed on this device with this passphrase before they leave it. You need it to restore them on another device. It is not stored anywhere, so keep it safe.</source>
        <translation>클라우드 사본의 아이디·비밀번호·메모는 이 기기에서 이 암호로 봉인된 뒤에만 전송됩니다. 다른 기기에서 복원할 때 이 암호가 필요합니다. 암호는 저장되지 않으니 잊지 마세요.</translation>
    </message>
    <message>
        <source>The cloud copy was sealed on another device. Enter the vault passphrase you set there to restore its entries.</source>
        <translation>다른 기기에서 봉인된 클라우드 사본이 있습니다. 그 기기에서 정한 보관함 암호를 입력하면 항목을 복원합니다.</translation>
    </message>
    <message>
        <source>New vault passphrase (8+ characters)</source>
        <translation>새 보관함 암호 (8자 이상)</translation>
    </message>
    <message>
        <source>Vault passphrase</source>
        <translation>보관함 암호</translation>
    </message>
    <message>
        <source>Repeat the passphrase</source>
        <translation>암호 다시 입력</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>취소</translation>
    </message>
    <message>
        <source>Set</source>
        <translation>설정</translation>
    </message>
    <message>
        <source>Restore</source>
        <translation>복원</translation>
    </message>
    <message>
        <source>Checking…</source>
        <translation>확인 중…</translation>
    </message>
    <message>
        <source>Use at least 8 characters.</source>
        <translation>8자 이상 입력하세요.</translation>
    </message>
    <message>
        <source>The two passphrases differ.</source>
        <translation>두 암호가 같지 않습니다.</translation>
    </message>
    <message>
        <source>Enter the passphrase.</source>
        <translation>암호를 입력하세요.</translation>
    </message>
    <message>
        <source>Wrong passphrase. Nothing was changed.</source>
        <translation>암호가 올바르지 않습니다. 아무것도 바뀌지 않았습니다.</translation>
    </message>
    <message>
        <source>Couldn&apos;t apply the passphrase. Try again.</source>
        <translation>암호를 적용하지 못했습니다. 다시 시도하세요.</translation>
    </message>
    <message>
        <source>Change vault passphrase</source>
        <translation>보관함 암호 변경</translation>
    </message>
    <message>
        <source>The cloud copy is sealed again with the new passphrase and replaced in one step. If that fails, the copy stays sealed with the current passphrase.</source>
        <translation>클라우드 사본을 새 암호로 다시 봉인해 한 번에 교체합니다. 실패하면 사본은 현재 암호로 봉인된 그대로 남습니다.</translation>
    </message>
    <message>
        <source>Start over with a new passphrase</source>
        <translation>새 암호로 다시 시작</translation>
    </message>
    <message>
        <source>The logins on this device are sealed with a new passphrase and replace the cloud copy. The forgotten passphrase is no longer needed.</source>
        <translation>이 기기의 로그인 정보를 새 암호로 봉인해 클라우드 사본을 대체합니다. 잊어버린 암호는 더 이상 필요 없습니다.</translation>
    </message>
    <message>
        <source>Checking the cloud copy…</source>
        <translation>클라우드 사본을 확인하는 중…</translation>
    </message>
    <message>
        <source>Current passphrase</source>
        <translation>현재 암호</translation>
    </message>
    <message>
        <source>New passphrase (8+ characters)</source>
        <translation>새 암호 (8자 이상)</translation>
    </message>
    <message>
        <source>Repeat the new passphrase</source>
        <translation>새 암호 다시 입력</translation>
    </message>
    <message>
        <source>Forgot it? Start over</source>
        <translation>암호를 잊으셨나요? 다시 시작</translation>
    </message>
    <message>
        <source>Change</source>
        <translation>변경</translation>
    </message>
    <message>
        <source>Start over</source>
        <translation>다시 시작</translation>
    </message>
    <message>
        <source>Couldn&apos;t read the cloud copy, so what would be lost is not known. Try again later.</source>
        <translation>클라우드 사본을 읽지 못해 무엇이 사라질지 알 수 없습니다. 나중에 다시 시도하세요.</translation>
    </message>
    <message>
        <source>Every entry of the cloud copy is also on this device: nothing will be lost.</source>
        <translation>클라우드 사본의 항목이 모두 이 기기에도 있어 사라지는 항목이 없습니다.</translation>
    </message>
    <message>
        <source>1 entry exists only in the cloud copy and will be lost.</source>
        <translation>클라우드 사본에만 있는 항목 1개가 사라집니다.</translation>
    </message>
    <message>
        <source>%1 entries exist only in the cloud copy and will be lost.</source>
        <translation>클라우드 사본에만 있는 항목 %1개가 사라집니다.</translation>
    </message>
    <message>
        <source>Sealing and uploading…</source>
        <translation>봉인해서 올리는 중…</translation>
    </message>
    <message>
        <source>Enter the current passphrase.</source>
        <translation>현재 암호를 입력하세요.</translation>
    </message>
    <message>
        <source>Wrong current passphrase. Nothing was changed.</source>
        <translation>현재 암호가 올바르지 않습니다. 아무것도 바뀌지 않았습니다.</translation>
    </message>
    <message>
        <source>Couldn&apos;t replace the cloud copy. It is still sealed with your current passphrase.</source>
        <translation>클라우드 사본을 교체하지 못했습니다. 사본은 여전히 현재 암호로 봉인돼 있습니다.</translation>
    </message>
    <message>
        <source>Couldn&apos;t replace the cloud copy. Nothing was changed.</source>
        <translation>클라우드 사본을 교체하지 못했습니다. 아무것도 바뀌지 않았습니다.</translation>
    </message>
    <message>
        <source>The cloud copy changed meanwhile. Check what will be lost and try again.</source>
        <translation>그사이 클라우드 사본이 바뀌었습니다. 사라질 항목을 확인한 뒤 다시 시도하세요.</translation>
    </message>
</context>
<context>
    <name>CredentialCard</name>
    <message>
        <source>ID copied</source>
        <translation>ID 복사됨</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>비밀번호</translation>
    </message>
    <message>
        <source>Password copied</source>
        <translation>비밀번호 복사됨</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>수정</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>삭제</translation>
    </message>
    <message>
        <source>Hide</source>
        <translation>숨기기</translation>
    </message>
    <message>
        <source>Show</source>
        <translation>보기</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>복사</translation>
    </message>
    <message>
        <source>Hide password</source>
        <translation>비밀번호 숨기기</translation>
    </message>
    <message>
        <source>Show password</source>
        <translation>비밀번호 보기</translation>
    </message>
    <message>
        <source>Copy password</source>
        <translation>비밀번호 복사</translation>
    </message>
    <message>
        <source>Copy ID</source>
        <translation>아이디 복사</translation>
    </message>
</context>
<context>
    <name>CredentialEditorDialog</name>
    <message>
        <source>Label (required)</source>
        <translation>이름 (필수)</translation>
    </message>
    <message>
        <source>e.g. Google main account</source>
        <translation>예: 네이버 메인 계정</translation>
    </message>
    <message>
        <source>Service / domain</source>
        <translation>서비스/도메인</translation>
    </message>
    <message>
        <source>e.g. google.com, github.com</source>
        <translation>예: naver.com, google.com, 카카오</translation>
    </message>
    <message>
        <source>Username</source>
        <translation>아이디</translation>
    </message>
    <message>
        <source>ID or email</source>
        <translation>ID 또는 이메일</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>비밀번호</translation>
    </message>
    <message>
        <source>Reminders, backup notes…</source>
        <translation>2FA 백업 코드 위치, 변경일 등</translation>
    </message>
    <message>
        <source>Notes</source>
        <translation>메모</translation>
    </message>
    <message>
        <source>Tags (comma-separated)</source>
        <translation>태그 (쉼표 구분)</translation>
    </message>
    <message>
        <source>e.g. work, bank</source>
        <translation>예: 회사, 은행</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>취소</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>저장</translation>
    </message>
    <message>
        <source>Edit credential</source>
        <translation>자격 증명 수정</translation>
    </message>
    <message>
        <source>New credential</source>
        <translation>새 자격 증명</translation>
    </message>
    <message>
        <source>Label is required</source>
        <translation>이름은 필수입니다</translation>
    </message>
    <message>
        <source>Hide password</source>
        <translation>비밀번호 숨기기</translation>
    </message>
    <message>
        <source>Show password</source>
        <translation>비밀번호 보기</translation>
    </message>
</context>
<context>
    <name>CredentialsVaultPanel</name>
    <message>
        <source>Vault passphrase changed.</source>
        <translation>보관함 암호를 바꿨어요.</translation>
    </message>
    <message>
        <source>Delete</source>
        <comment>title</comment>
        <translation>삭제 확인</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>취소</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>삭제</translation>
    </message>
    <message>
        <source>Add credential</source>
        <translation>새 자격 증명 추가</translation>
    </message>
    <message>
        <source>No credentials saved yet</source>
        <translation>저장된 자격 증명이 없습니다</translation>
    </message>
    <message>
        <source>IDs and passwords saved here are encrypted on this device with a key kept in your desktop keyring. The cloud copy leaves this device only sealed with your vault passphrase. When the AI agent needs to log in to a service, it will automatically pick a matching entry.</source>
        <translation>여기에 저장한 아이디·비밀번호는 이 기기에서 암호화되며, 그 키는 데스크톱 키링에 보관됩니다. 클라우드 사본은 보관함 암호로 이 기기에서 봉인된 뒤에만 전송됩니다. AI 에이전트가 로그인이 필요한 작업을 수행할 때, 매칭되는 항목을 자동으로 가져가 사용합니다.</translation>
    </message>
    <message>
        <source>IDs and passwords saved here are encrypted on this device with a key kept in a key file only your user account can read. The cloud copy leaves this device only sealed with your vault passphrase. When the AI agent needs to log in to a service, it will automatically pick a matching entry.</source>
        <translation>여기에 저장한 아이디·비밀번호는 이 기기에서 암호화되며, 그 키는 이 사용자만 읽을 수 있는 키 파일에 보관됩니다. 클라우드 사본은 보관함 암호로 이 기기에서 봉인된 뒤에만 전송됩니다. AI 에이전트가 로그인이 필요한 작업을 수행할 때, 매칭되는 항목을 자동으로 가져가 사용합니다.</translation>
    </message>
    <message>
        <source>Set a vault passphrase to use the cloud copy. Nothing is sent until you do.</source>
        <translation>클라우드 사본을 쓰려면 보관함 암호를 정하세요. 그 전에는 아무것도 전송되지 않습니다.</translation>
    </message>
    <message>
        <source>Set passphrase</source>
        <translation>암호 설정</translation>
    </message>
    <message>
        <source>A cloud copy sealed on another device is waiting. Enter your vault passphrase to restore it.</source>
        <translation>다른 기기에서 봉인된 클라우드 사본이 있습니다. 보관함 암호를 입력하면 복원합니다.</translation>
    </message>
    <message>
        <source>Enter passphrase</source>
        <translation>암호 입력</translation>
    </message>
    <message>
        <source>Credentials Vault</source>
        <translation>민감정보 보관함</translation>
    </message>
    <message>
        <source>Delete &quot;%1&quot;?</source>
        <translation>&quot;%1&quot; 항목을 삭제할까요?</translation>
    </message>
    <message>
        <source>The cloud copy is sealed with your vault passphrase.</source>
        <translation>클라우드 사본은 보관함 암호로 봉인돼 있습니다.</translation>
    </message>
    <message>
        <source>Change passphrase</source>
        <translation>암호 변경</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>닫기</translation>
    </message>
</context>
</TS>
