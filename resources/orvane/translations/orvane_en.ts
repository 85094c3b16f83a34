<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>ConnsetDlg</name>
    <message>
        <source>硬件连接</source>
        <translation>Hardware connection</translation>
    </message>
    <message>
        <source>JLink</source>
        <translation>JLink</translation>
    </message>
    <message>
        <source>ULink</source>
        <translation>ULink</translation>
    </message>
    <message>
        <source>串口</source>
        <translation>Serial</translation>
    </message>
    <message>
        <source>蓝牙</source>
        <translation>Bluetooth</translation>
    </message>
    <message>
        <source>TCP Server</source>
        <translation>TCP Server</translation>
    </message>
    <message>
        <source>TCP Client</source>
        <translation>TCP Client</translation>
    </message>
    <message>
        <source>JLink Max Clock</source>
        <translation>JLink Max Clock</translation>
    </message>
    <message>
        <source>ULink Max Clock</source>
        <translation>ULink Max Clock</translation>
    </message>
    <message>
        <source>串口名称</source>
        <translation>Serial port</translation>
    </message>
    <message>
        <source>波特率</source>
        <translation>Baud rate</translation>
    </message>
    <message>
        <source>蓝牙设备</source>
        <translation>Bluetooth devices</translation>
    </message>
    <message>
        <source>搜索设备</source>
        <translation>Search for devices</translation>
    </message>
    <message>
        <source>搜索蓝牙</source>
        <translation>Search Bluetooth</translation>
    </message>
    <message>
        <source>复位蓝牙</source>
        <translation>Reset Bluetooth</translation>
    </message>
    <message>
        <source>监听IP</source>
        <translation>Listen IP</translation>
    </message>
    <message>
        <source>端口号</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>服务器IP</source>
        <translation>Server IP</translation>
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
        <source>提示：由于windows系统未提供蓝牙设备的API，无法判断本地蓝牙的状态。</source>
        <translation>Note: Windows offers no API for Bluetooth devices, so the state of the local Bluetooth adapter cannot be determined.</translation>
    </message>
    <message>
        <source>请确保在搜索蓝牙之前已开启本地蓝牙，否则可能引起未知的程序错误。</source>
        <translation>Make sure local Bluetooth is switched on before searching, otherwise unknown program errors may occur.</translation>
    </message>
    <message>
        <source>附近的蓝牙设备</source>
        <translation>Nearby Bluetooth devices</translation>
    </message>
    <message>
        <source>如果无法搜索到目标设备，请点击复位蓝牙后重试</source>
        <translation>If the target device cannot be found, click Reset Bluetooth and try again</translation>
    </message>
    <message>
        <source>连接设置</source>
        <translation>Connection Settings</translation>
    </message>
    <message>
        <source>请选择JLink最大时钟。</source>
        <translation>Please choose the JLink maximum clock.</translation>
    </message>
    <message>
        <source>请选择ULink最大时钟。</source>
        <translation>Please choose the ULink maximum clock.</translation>
    </message>
    <message>
        <source>波特率必须是正整数。</source>
        <translation>The baud rate must be a positive whole number.</translation>
    </message>
    <message>
        <source>端口号必须是1到65535之间的整数。</source>
        <translation>The port must be a whole number from 1 to 65535.</translation>
    </message>
</context>
<context>
    <name>LibsetDlg</name>
    <message>
        <source>RTT写入频率</source>
        <translation>RTT write frequency</translation>
    </message>
    <message>
        <source>RTT写缓冲频率(Hz)</source>
        <translation>RTT buffer write frequency (Hz)</translation>
    </message>
    <message>
        <source>在主循环或者中断中调用RTT写缓冲的频率，用于RTT数据的时间轴显示。</source>
        <translation>How often the main loop or an interrupt writes to the RTT buffer; used for the time axis of RTT data.</translation>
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
        <source>下位机设置</source>
        <translation>Target Settings</translation>
    </message>
    <message>
        <source>RTT写缓冲频率必须是正整数。</source>
        <translation>The RTT buffer write frequency must be a positive whole number.</translation>
    </message>
</context>
<context>
    <name>CLinkBLE</name>
    <message>
        <source>蓝牙[%1] </source>
        <translation>Bluetooth[%1] </translation>
    </message>
</context>
<context>
    <name>CLinkSerial</name>
    <message>
        <source>串口[%1:%2] </source>
        <translation>Serial[%1:%2] </translation>
    </message>
</context>
<context>
    <name>CLinkTcpC</name>
    <message>
        <source>TCP客户端[%1:%2] </source>
        <translation>TCP client[%1:%2] </translation>
    </message>
</context>
<context>
    <name>CLinkTcpS</name>
    <message>
        <source>TCP服务端[%1:%2] </source>
        <translation>TCP server[%1:%2] </translation>
    </message>
</context>
<context>
    <name>LinkState</name>
    <message>
        <source>已打开</source>
        <translation>open</translation>
    </message>
    <message>
        <source>已关闭</source>
        <translation>closed</translation>
    </message>
    <message>
        <source>已连接</source>
        <translation>connected</translation>
    </message>
    <message>
        <source>未连接</source>
        <translation>not connected</translation>
    </message>
</context>
<context>
    <name>MCPSetDlg</name>
    <message>
        <source>MCP设置</source>
        <translation>MCP Settings</translation>
    </message>
    <message>
        <source>MCP服务配置</source>
        <translation>MCP service</translation>
    </message>
    <message>
        <source>MCP使能</source>
        <translation>MCP</translation>
    </message>
    <message>
        <source>启用MCP服务</source>
        <translation>Enable the MCP service</translation>
    </message>
    <message>
        <source>监听端口</source>
        <translation>Listening port</translation>
    </message>
    <message>
        <source>当前状态</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>未启动</source>
        <translation>Not running</translation>
    </message>
    <message>
        <source>已启动</source>
        <translation>Running</translation>
    </message>
    <message>
        <source>API密钥认证</source>
        <translation>API key authentication</translation>
    </message>
    <message>
        <source>未开启</source>
        <translation>Off</translation>
    </message>
    <message>
        <source>已开启</source>
        <translation>On</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
</TS>
