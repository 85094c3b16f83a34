<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
    <context>
        <name>HexTool</name>
        <message>
            <source>HEX文件转换bin数据成功!</source>
            <translation>HEX file converted to binary data successfully!</translation>
        </message>
        <message>
            <source>HEX文件转换出错，数据太长</source>
            <translation>HEX conversion error: line too long</translation>
        </message>
        <message>
            <source>HEX文件转换出错，数据太短</source>
            <translation>HEX conversion error: line too short</translation>
        </message>
        <message>
            <source>HEX文件转换出错，无符号</source>
            <translation>HEX conversion error: missing start code</translation>
        </message>
        <message>
            <source>HEX文件转换出错，类型出错，不存在</source>
            <translation>HEX conversion error: unknown record type</translation>
        </message>
        <message>
            <source>HEX文件转换出错，数据长度字段和内容的总长度不对应</source>
            <translation>HEX conversion error: length field does not match the record length</translation>
        </message>
        <message>
            <source>HEX文件转换出错，校验错误</source>
            <translation>HEX conversion error: checksum error</translation>
        </message>
        <message>
            <source>HEX文件转换出错，HEX文件不存在</source>
            <translation>HEX conversion error: HEX file does not exist</translation>
        </message>
        <message>
            <source>HEX文件转换出错，BIN文件路径不正确</source>
            <translation>HEX conversion error: invalid BIN file path</translation>
        </message>
        <message>
            <source>HEX文件转换出错，写数据出错</source>
            <translation>HEX conversion error: error writing data</translation>
        </message>
        <message>
            <source>HEX文件转换出错，HEX文件没有结束符</source>
            <translation>HEX conversion error: HEX file has no end-of-file record</translation>
        </message>
        <message>
            <source>HEX文件转换出错!</source>
            <translation>HEX conversion error!</translation>
        </message>
        <message>
            <source>转换数据为空!</source>
            <translation>No data to convert!</translation>
        </message>
        <message>
            <source>数据的地址跨度为%1字节，超过上限%2字节，无法生成连续镜像!</source>
            <translation>The data spans %1 bytes, more than the limit of %2 bytes; no contiguous image can be made!</translation>
        </message>
        <message>
            <source>目标文件打开失败 </source>
            <translation>Cannot open the target file </translation>
        </message>
        <message>
            <source>目标文件写入失败 </source>
            <translation>Cannot write the target file </translation>
        </message>
        <message>
            <source>part文件打开失败 </source>
            <translation>Cannot open a part file </translation>
        </message>
        <message>
            <source>part文件夹是符号链接，未清空也未写入 </source>
            <translation>The parts folder is a symbolic link; it was neither cleared nor written </translation>
        </message>
        <message>
            <source>part文件写入失败 </source>
            <translation>Cannot write a part file </translation>
        </message>
        <message>
            <source>BIN文件不存在!</source>
            <translation>BIN file does not exist!</translation>
        </message>
        <message>
            <source>BIN文件超过4GB，无法转换为HEX文件!</source>
            <translation>The BIN file is larger than 4 GB and cannot be converted to a HEX file!</translation>
        </message>
        <message>
            <source>HEX文件路径错误!</source>
            <translation>Invalid HEX file path!</translation>
        </message>
        <message>
            <source>BIN文件读取失败!</source>
            <translation>Cannot read the BIN file!</translation>
        </message>
        <message>
            <source>HEX文件写入失败!</source>
            <translation>Cannot write the HEX file!</translation>
        </message>
        <message>
            <source>BIN文件转换HEX文件成功!</source>
            <translation>BIN file converted to HEX file successfully!</translation>
        </message>
            <message>
            <source>HEX文件有%1字节，超过上限%2字节，未转换!</source>
            <translation>The HEX file has %1 bytes, beyond the limit of %2 bytes; not converted!</translation>
        </message>
        <message>
            <source>数据分为%1段，超过%2段，未写入part文件 </source>
            <translation>The data lie in %1 separate runs, more than %2; no part files written </translation>
        </message>
</context>
    <context>
        <name>SelDataDlg</name>
        <message>
            <source>对象选择</source>
            <translation>Select Objects</translation>
        </message>
        <message>
            <source>全选</source>
            <translation>Select all</translation>
        </message>
        <message>
            <source>确定</source>
            <translation>OK</translation>
        </message>
        <message>
            <source>取消</source>
            <translation>Cancel</translation>
        </message>
        <message>
            <source>选中</source>
            <translation>Check</translation>
        </message>
        <message>
            <source>不选</source>
            <translation>Uncheck</translation>
        </message>
    </context>
    <context>
        <name>UpdateInter</name>
        <message>
            <source>错误</source>
            <translation>Error</translation>
        </message>
        <message>
            <source> 未找到，无法检查更新!</source>
            <translation> not found, cannot check for updates!</translation>
        </message>
    </context>
    <context>
        <name>UserPwdDlg</name>
        <message>
            <source>用户名和密码</source>
            <translation>User Name and Password</translation>
        </message>
        <message>
            <source>用户信息</source>
            <translation>User information</translation>
        </message>
        <message>
            <source>用户名</source>
            <translation>User name</translation>
        </message>
        <message>
            <source>密码</source>
            <translation>Password</translation>
        </message>
        <message>
            <source>确定</source>
            <translation>OK</translation>
        </message>
        <message>
            <source>取消</source>
            <translation>Cancel</translation>
        </message>
        <message>
            <source>错误</source>
            <translation>Error</translation>
        </message>
        <message>
            <source>用户名和密码不允许为空!</source>
            <translation>User name and password must not be empty!</translation>
        </message>
    </context>
    <context>
        <name>skindlg</name>
        <message>
            <source>设置主题色</source>
            <translation>Set Theme Colour</translation>
        </message>
        <message>
            <source>请选择主题色:</source>
            <translation>Choose a theme colour:</translation>
        </message>
        <message>
            <source>确定</source>
            <translation>OK</translation>
        </message>
        <message>
            <source>取消</source>
            <translation>Cancel</translation>
        </message>
        <message>
            <source>银色</source>
            <translation>Silver</translation>
        </message>
        <message>
            <source>蓝色</source>
            <translation>Blue</translation>
        </message>
        <message>
            <source>浅蓝色</source>
            <translation>Light blue</translation>
        </message>
        <message>
            <source>深蓝色</source>
            <translation>Dark blue</translation>
        </message>
        <message>
            <source>灰色</source>
            <translation>Grey</translation>
        </message>
        <message>
            <source>浅灰色</source>
            <translation>Light grey</translation>
        </message>
        <message>
            <source>深灰色</source>
            <translation>Dark grey</translation>
        </message>
        <message>
            <source>黑色</source>
            <translation>Black</translation>
        </message>
        <message>
            <source>浅黑色</source>
            <translation>Light black</translation>
        </message>
        <message>
            <source>深黑色</source>
            <translation>Deep black</translation>
        </message>
        <message>
            <source>PS黑色</source>
            <translation>PS black</translation>
        </message>
        <message>
            <source>黑色扁平</source>
            <translation>Flat black</translation>
        </message>
        <message>
            <source>白色扁平</source>
            <translation>Flat white</translation>
        </message>
        <message>
            <source>无(重启后生效)</source>
            <translation>None (after restart)</translation>
        </message>
    </context>
    <context>
        <name>FuncTool</name>
        <message>
            <source>目标目录创建失败.</source>
            <translation>Failed to create the target folder.</translation>
        </message>
        <message>
            <source>读源文件失败</source>
            <translation>Failed to read the source file</translation>
        </message>
        <message>
            <source>写目标文件失败</source>
            <translation>Failed to write the target file</translation>
        </message>
        <message>
            <source>源目录不存在</source>
            <translation>The source folder does not exist</translation>
        </message>
        <message>
            <source>未指定文件</source>
            <translation>No file given</translation>
        </message>
        <message>
            <source>文件不存在: %1</source>
            <translation>The file does not exist: %1</translation>
        </message>
        <message>
            <source>无法访问文件: %1 (%2)</source>
            <translation>Cannot reach the file: %1 (%2)</translation>
        </message>
        <message>
            <source>文件夹</source>
            <translation>a folder</translation>
        </message>
        <message>
            <source>命名管道</source>
            <translation>a named pipe</translation>
        </message>
        <message>
            <source>设备</source>
            <translation>a device</translation>
        </message>
        <message>
            <source>套接字</source>
            <translation>a socket</translation>
        </message>
        <message>
            <source>特殊文件</source>
            <translation>a special file</translation>
        </message>
        <message>
            <source>不是普通文件(%1), 不能打开: %2</source>
            <translation>Not a regular file (%1), not opened: %2</translation>
        </message>
            <message>
            <source>无法打开文件: %1 (%2)</source>
            <translation>Cannot open the file: %1 (%2)</translation>
        </message>
        <message>
            <source>超过进程的文件大小上限 (RLIMIT_FSIZE, %1 字节), 需要 %2 字节</source>
            <translation>Beyond the file-size limit of the process (RLIMIT_FSIZE, %1 bytes); %2 bytes are needed</translation>
        </message>
        <message>
            <source>符号链接</source>
            <translation>a symbolic link</translation>
        </message>
</context>
<context>
    <name>CSettingsFile</name>
        <message>
            <source>设置文件未使用, 本次运行使用默认设置且不写入该文件: %1</source>
            <translation>The settings file is not used; this run goes on with the defaults and does not write it: %1</translation>
        </message>
</context>
<context>
    <name>CSafeFileWriter</name>
        <message>
            <source>未指定文件</source>
            <translation>No file given</translation>
        </message>
        <message>
            <source>无法访问文件: %1 (%2)</source>
            <translation>Cannot reach the file: %1 (%2)</translation>
        </message>
        <message>
            <source>是指向不存在位置的链接, 不写入: %1</source>
            <translation>A link to a place where nothing is, not written: %1</translation>
        </message>
        <message>
            <source>是符号链接, 不写入: %1</source>
            <translation>A symbolic link, not written through: %1</translation>
        </message>
        <message>
            <source>不是普通文件(%1), 不写入: %2</source>
            <translation>Not a regular file (%1), not written: %2</translation>
        </message>
        <message>
            <source>文件已存在, 不覆盖: %1</source>
            <translation>The file exists already, not replaced: %1</translation>
        </message>
        <message>
            <source>无法写入文件: %1 (%2)</source>
            <translation>Cannot write the file: %1 (%2)</translation>
        </message>
        <message>
            <source>文件未打开</source>
            <translation>The file is not open</translation>
        </message>
        <message>
            <source>无法替换文件</source>
            <translation>The file cannot be replaced</translation>
        </message>
        <message>
            <source>文件在写入时被反复改变: %1</source>
            <translation>The file was changed again and again while it was written: %1</translation>
        </message>
</context>
<context>
    <name>CBoundedFileReader</name>
        <message>
            <source>文件有 %1 字节, 超过可读取的 %2 字节, 未读取: %3</source>
            <translation>The file has %1 bytes, more than the %2 bytes that may be read; not read: %3</translation>
        </message>
        <message>
            <source>文件不存在: %1</source>
            <translation>The file does not exist: %1</translation>
        </message>
        <message>
            <source>文件未打开: %1</source>
            <translation>The file is not open: %1</translation>
        </message>
        <message>
            <source>读取文件失败: %1 (%2)</source>
            <translation>Cannot read the file: %1 (%2)</translation>
        </message>
        <message>
            <source>文件在读取时被截短(应有 %1 字节, 读到 %2 字节), 未使用: %3</source>
            <translation>The file was cut short while it was read (%1 bytes expected, %2 read); not used: %3</translation>
        </message>
        <message>
            <source>文件在读取时变大(超过打开时的 %1 字节), 未使用: %2</source>
            <translation>The file grew while it was read (beyond the %1 bytes it had when opened); not used: %2</translation>
        </message>
</context>
</TS>
