<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>BinLineEdit</name>
    <message>
        <source>请输入或浏览文件路径</source>
        <translation>Enter or browse for a file path</translation>
    </message>
    <message>
        <source>选择文件</source>
        <translation>Select File</translation>
    </message>
</context>
<context>
    <name>BinTreeWidget</name>
    <message>
        <source>起始地址</source>
        <translation>Start Address</translation>
    </message>
    <message>
        <source>文件大小</source>
        <translation>File Size</translation>
    </message>
    <message>
        <source>CRC</source>
        <translation>CRC</translation>
    </message>
    <message>
        <source>文件使用区间</source>
        <translation>File Range Used</translation>
    </message>
    <message>
        <source>文件路径(双击条目此列选择)</source>
        <translation>File Path (double-click this column to choose)</translation>
    </message>
    <message>
        <source>添加</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>数据烧录到Flash中的地址</source>
        <translation>Address in flash where the data is programmed</translation>
    </message>
    <message>
        <source>要烧录的文件数据段范围，前闭后开。
0~4表示字节0/1/2/3。
0~0表示文件全部。</source>
        <translation>Range of the file data to program, start included, end excluded.
0~4 means bytes 0/1/2/3.
0~0 means the whole file.</translation>
    </message>
    <message>
        <source>未指定文件</source>
        <translation>No file given</translation>
    </message>
    <message>
        <source>文件不存在</source>
        <translation>The file does not exist</translation>
    </message>
    <message>
        <source>不是普通文件</source>
        <translation>Not a regular file</translation>
    </message>
    <message>
        <source>文件无法打开: %1</source>
        <translation>Cannot open the file: %1</translation>
    </message>
    <message>
        <source>文件超过%1字节，不计算CRC</source>
        <translation>The file is larger than %1 bytes; no CRC is computed</translation>
    </message>
    <message>
        <source>文件读取失败: %1</source>
        <translation>Reading the file failed: %1</translation>
    </message>
    <message>
        <source>HEX文件转换失败</source>
        <translation>HEX file conversion failed</translation>
    </message>
</context>
<context>
    <name>UndoStack</name>
    <message>
        <source>Inserting %1 bytes</source>
        <translation>Inserting %1 bytes</translation>
    </message>
    <message>
        <source>Delete %1 chars</source>
        <translation>Delete %1 chars</translation>
    </message>
    <message>
        <source>Overwrite %1 chars</source>
        <translation>Overwrite %1 chars</translation>
    </message>
</context>
</TS>
