<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="en">
<context>
    <name>FailureText</name>
    <message numerus="yes">
        <source>the search listed %n songs, rows 0 to %1</source>
        <translation>
            <numerusform>the search listed %n song, rows 0 to %1</numerusform>
            <numerusform>the search listed %n songs, rows 0 to %1</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 after %n attempts</source>
        <translation>
            <numerusform>%1 after %n attempt</numerusform>
            <numerusform>%1 after %n attempts</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>the file name is longer than %n bytes</source>
        <translation>
            <numerusform>the file name is longer than %n byte</numerusform>
            <numerusform>the file name is longer than %n bytes</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>SettingsText</name>
    <message numerus="yes">
        <source>is larger than %1 MiB (%2 bytes); settings take a few lines</source>
        <translation>
            <numerusform>is larger than %1 MiB (%2 byte); settings take a few lines</numerusform>
            <numerusform>is larger than %1 MiB (%2 bytes); settings take a few lines</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>Text</name>
    <message numerus="yes">
        <source>%1, %2 bytes</source>
        <translation>
            <numerusform>%1, %2 byte</numerusform>
            <numerusform>%1, %2 bytes</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 bytes</source>
        <translation>
            <numerusform>%1 byte</numerusform>
            <numerusform>%1 bytes</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>line %1 is longer than %n bytes</source>
        <translation>
            <numerusform>line %1 is longer than %n byte</numerusform>
            <numerusform>line %1 is longer than %n bytes</numerusform>
        </translation>
    </message>
</context>
</TS>
