<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
    <context>
        <name>RunDlg</name>
        <message>
            <source>序列化执行</source>
            <translation>Sequence Ticket Runner</translation>
        </message>
        <message>
            <source>流程信息</source>
            <translation>Ticket</translation>
        </message>
        <message>
            <source>重新加载</source>
            <translation>Reload</translation>
        </message>
        <message>
            <source>流程名称</source>
            <translation>Ticket Name</translation>
        </message>
        <message>
            <source>流程描述</source>
            <translation>Description</translation>
        </message>
        <message>
            <source>执行控制</source>
            <translation>Run Control</translation>
        </message>
        <message>
            <source>启动</source>
            <translation>Start</translation>
        </message>
        <message>
            <source>停止</source>
            <translation>Stop</translation>
        </message>
        <message>
            <source>执行轮次</source>
            <translation>Rounds</translation>
        </message>
        <message>
            <source>每轮间延时(s)</source>
            <translation>Delay Between Rounds (s)</translation>
        </message>
        <message>
            <source>步骤号</source>
            <translation>Step</translation>
        </message>
        <message>
            <source>步骤描述</source>
            <translation>Step Description</translation>
        </message>
        <message>
            <source>执行结果</source>
            <translation>Result</translation>
        </message>
        <message>
            <source>第%1步: %2</source>
            <translation>Step %1: %2</translation>
        </message>
        <message>
            <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;span style=" font-size:14pt;"&gt;就绪&lt;/span&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
            <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;span style=" font-size:14pt;"&gt;Ready&lt;/span&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
        </message>
        <message>
            <source>读取流程定义文件失败!</source>
            <translation>Failed to read the ticket file!</translation>
        </message>
        <message>
            <source>流程终止</source>
            <translation>Ticket stopped</translation>
        </message>
        <message>
            <source>
正在执行第%1/%2轮 第%3步...</source>
            <translation>
Running round %1/%2, step %3...</translation>
        </message>
        <message>
            <source>操作流程执行失败，第%1步执行条件不满足.</source>
            <translation>Ticket failed: the condition of step %1 is not met.</translation>
        </message>
        <message>
            <source>操作流程执行失败，第%1步执行失败.</source>
            <translation>Ticket failed: step %1 failed.</translation>
        </message>
        <message>
            <source>操作全部完成</source>
            <translation>All rounds completed</translation>
        </message>
        <message>
            <source>已完成%1/%2轮操作，正在等待下一轮启动...</source>
            <translation>Completed %1/%2 rounds, waiting for the next round...</translation>
        </message>
        <message>
            <source>开始执行%1</source>
            <translation>Running %1</translation>
        </message>
    </context>
    <context>
        <name>SelDlg</name>
        <message>
            <source>序列化流程选择</source>
            <translation>Select a Sequence Ticket</translation>
        </message>
        <message>
            <source>流程名称</source>
            <translation>Ticket Name</translation>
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
            <source>提示</source>
            <translation>Notice</translation>
        </message>
        <message>
            <source>请选择一个流程名称</source>
            <translation>Please select a ticket</translation>
        </message>
    </context>
</TS>
