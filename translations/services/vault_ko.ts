<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
<context>
    <name>PassphraseStrength</name>
    <message>
        <source>Strong enough.</source>
        <translation>충분히 안전한 암호입니다.</translation>
    </message>
    <message>
        <source>Too easy to guess: it is mostly a common word or password. Add a few uncommon words.</source>
        <translation>추측하기 쉬운 암호입니다. 흔한 단어나 자주 쓰이는 비밀번호에 가깝습니다. 흔하지 않은 단어를 몇 개 더하세요.</translation>
    </message>
    <message>
        <source>Too easy to guess: it contains your name, your e-mail address or the app&apos;s name.</source>
        <translation>추측하기 쉬운 암호입니다. 이름, 이메일 주소 또는 앱 이름이 들어 있습니다.</translation>
    </message>
    <message>
        <source>Too easy to guess: it is mostly a row of neighbouring keys, such as qwerty.</source>
        <translation>추측하기 쉬운 암호입니다. qwerty처럼 키보드에서 이웃한 키를 이어 친 것에 가깝습니다.</translation>
    </message>
    <message>
        <source>Too easy to guess: it is mostly a sequence, such as 1234 or abcd.</source>
        <translation>추측하기 쉬운 암호입니다. 1234나 abcd 같은 연속된 문자에 가깝습니다.</translation>
    </message>
    <message>
        <source>Too easy to guess: it is mostly one part repeated, such as aaaa, abcabc or abc 12 abc.</source>
        <translation>추측하기 쉬운 암호입니다. aaaa, abcabc, abc 12 abc처럼 같은 부분을 되풀이한 것에 가깝습니다.</translation>
    </message>
    <message>
        <source>Too easy to guess: it is mostly a date or a year.</source>
        <translation>추측하기 쉬운 암호입니다. 날짜나 연도에 가깝습니다.</translation>
    </message>
    <message>
        <source>Too easy to guess: it is mostly a name with a date, such as a birthday.</source>
        <translation>추측하기 쉬운 암호입니다. 이름과 생일 같은 날짜를 붙인 것에 가깝습니다.</translation>
    </message>
    <message>
        <source>Too easy to guess: make it longer, for example a few words that belong together only for you.</source>
        <translation>추측하기 쉬운 암호입니다. 더 길게 만드세요. 예를 들어 나만 아는 단어 몇 개를 이어 보세요.</translation>
    </message>
    <message>
        <source>Full-width and other special forms of letters and digits count as the plain ones.</source>
        <translation>전각 문자처럼 모양만 다른 글자와 숫자도 보통 글자로 봅니다.</translation>
    </message>
    <message>
        <source>Typed with the keyboard set to English, it spells Korean: qlalfqjsgh is 비밀번호.</source>
        <translation>영문 자판 상태로 친 한글로 읽힙니다. qlalfqjsgh는 비밀번호입니다.</translation>
    </message>
    <message>
        <source>It is Korean written in Latin letters: saranghae is 사랑해.</source>
        <translation>한국어를 로마자로 적은 것입니다. saranghae는 사랑해입니다.</translation>
    </message>
    <message>
        <source>Written in Hangul, it reads the same in Latin letters: 아이러브유 is iloveyou.</source>
        <translation>한글로 적어도 로마자로 읽으면 같습니다. 아이러브유는 iloveyou입니다.</translation>
    </message>
</context>
</TS>
