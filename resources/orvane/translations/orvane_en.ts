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
        <message>
            <source>已配置, 未在端口列表中</source>
            <translation>configured, not in the port list</translation>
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
    <message>
        <source>串口打开失败</source>
        <translation>Opening the serial port failed</translation>
    </message>
</context>
<context>
    <name>CLinkTcpC</name>
    <message>
        <source>TCP客户端[%1:%2] </source>
        <translation>TCP client[%1:%2] </translation>
    </message>
    <message>
        <source>TCP连接失败</source>
        <translation>TCP connection failed</translation>
    </message>
</context>
<context>
    <name>CLinkTcpS</name>
    <message>
        <source>TCP服务端[%1:%2] </source>
        <translation>TCP server[%1:%2] </translation>
    </message>
    <message>
        <source>TCP服务端未检测到设备接入</source>
        <translation>TCP server: no device connected</translation>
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
        <source>API密钥位置</source>
        <translation>API key kept in</translation>
    </message>
    <message>
        <source>%1 中的 [MCP] APIKEY</source>
        <translation>[MCP] APIKEY in %1</translation>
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
            <source>%1 (密钥未能保存: %2)</source>
            <translation>%1 (the key could not be saved: %2)</translation>
        </message>
</context>
<context>
    <name>FrmLog</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>orvane</source>
        <translation>orvane</translation>
    </message>
    <message>
        <source>Tab 1</source>
        <translation>Tab 1</translation>
    </message>
    <message>
        <source>Tab 2</source>
        <translation>Tab 2</translation>
    </message>
    <message>
        <source>文件</source>
        <translation>File</translation>
    </message>
    <message>
        <source>连接管理</source>
        <translation>Connection</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>数据查看</source>
        <translation>View</translation>
    </message>
    <message>
        <source>新建窗口</source>
        <translation>New window</translation>
    </message>
    <message>
        <source>帮助</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>toolBar</source>
        <translation>toolBar</translation>
    </message>
    <message>
        <source>toolBarDyn</source>
        <translation>toolBarDyn</translation>
    </message>
    <message>
        <source>toolBarLogo</source>
        <translation>toolBarLogo</translation>
    </message>
    <message>
        <source>主题色</source>
        <translation>Theme</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>关于</source>
        <translation>About</translation>
    </message>
    <message>
        <source>使用说明</source>
        <translation>Manual</translation>
    </message>
    <message>
        <source>连接设置</source>
        <translation>Connection settings</translation>
    </message>
    <message>
        <source>启动连接</source>
        <translation>Connect</translation>
    </message>
    <message>
        <source>停止连接</source>
        <translation>Disconnect</translation>
    </message>
    <message>
        <source>数值</source>
        <translation>Values</translation>
    </message>
    <message>
        <source>新建数值窗口</source>
        <translation>New value window</translation>
    </message>
    <message>
        <source>曲线</source>
        <translation>Curves</translation>
    </message>
    <message>
        <source>新建曲线窗口</source>
        <translation>New curve window</translation>
    </message>
    <message>
        <source>打开配置</source>
        <translation>Open project</translation>
    </message>
    <message>
        <source>打开最近配置</source>
        <translation>Open recent project</translation>
    </message>
    <message>
        <source>保存配置</source>
        <translation>Save project</translation>
    </message>
    <message>
        <source>另存配置</source>
        <translation>Save project as</translation>
    </message>
    <message>
        <source>历史</source>
        <translation>History</translation>
    </message>
    <message>
        <source>打开典型配置</source>
        <translation>Open sample project</translation>
    </message>
    <message>
        <source>关闭当前配置</source>
        <translation>Close project</translation>
    </message>
    <message>
        <source>RTT命令</source>
        <translation>RTT commands</translation>
    </message>
    <message>
        <source>新建RTT命令窗口</source>
        <translation>New RTT command window</translation>
    </message>
    <message>
        <source>基本设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>寄存器</source>
        <translation>Registers</translation>
    </message>
    <message>
        <source>新建配置</source>
        <translation>New project</translation>
    </message>
    <message>
        <source>Trigger</source>
        <translation>Trigger</translation>
    </message>
    <message>
        <source>缓冲区设置</source>
        <translation>Buffer settings</translation>
    </message>
    <message>
        <source>Recorder</source>
        <translation>Recorder</translation>
    </message>
    <message>
        <source>下位机设置</source>
        <translation>Target settings</translation>
    </message>
    <message>
        <source>添加注册表</source>
        <translation>Register file type</translation>
    </message>
    <message>
        <source>检查更新</source>
        <translation>Check for updates</translation>
    </message>
    <message>
        <source>序列化控制</source>
        <translation>Sequences</translation>
    </message>
    <message>
        <source>MCU复位</source>
        <translation>Reset MCU</translation>
    </message>
    <message>
        <source>MCP</source>
        <translation>MCP</translation>
    </message>
    <message>
        <source>折叠导航栏</source>
        <translation>Fold the navigator</translation>
    </message>
    <message>
        <source>已就绪</source>
        <translation>Ready</translation>
    </message>
    <message>
        <source>代码变量</source>
        <translation>Code variables</translation>
    </message>
    <message>
        <source>寄存器变量</source>
        <translation>Register variables</translation>
    </message>
    <message>
        <source>自定义变量</source>
        <translation>Custom variables</translation>
    </message>
    <message>
        <source>RTT命令行</source>
        <translation>RTT console</translation>
    </message>
    <message>
        <source>RTT数据</source>
        <translation>RTT data</translation>
    </message>
    <message>
        <source>电机控制</source>
        <translation>Motor control</translation>
    </message>
    <message>
        <source>运行日志</source>
        <translation>Run log</translation>
    </message>
    <message>
        <source>序列化编辑</source>
        <translation>Edit sequences</translation>
    </message>
    <message>
        <source>序列化执行</source>
        <translation>Run sequences</translation>
    </message>
    <message>
        <source>连接设置对话框准备打开</source>
        <translation>Connection settings dialog about to open</translation>
    </message>
    <message>
        <source>连接设置对话框初始化完成，准备进入模态事件循环</source>
        <translation>Connection settings dialog ready, entering its modal loop</translation>
    </message>
    <message>
        <source>连接设置对话框结束，结果: %1</source>
        <translation>Connection settings dialog closed, result: %1</translation>
    </message>
    <message>
        <source>orvane使用说明.pdf</source>
        <translation>orvane manual.pdf</translation>
    </message>
    <message>
        <source>Orvane 开发团队 2025</source>
        <translation>The Orvane team 2025</translation>
    </message>
    <message>
        <source>关闭连接</source>
        <translation>Disconnect</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>确认退出程序?</source>
        <translation>Quit the program?</translation>
    </message>
    <message>
        <source>设备操作仍在排空，暂时无法安全退出。请稍后重试。</source>
        <translation>Device operations are still draining; the program cannot quit safely yet. Please try again later.</translation>
    </message>
    <message>
        <source>设备资源不可用，无法启动连接: %1</source>
        <translation>The device is busy, cannot connect: %1</translation>
    </message>
    <message>
        <source>链路打开失败，请检查连接</source>
        <translation>The link did not open, please check the connection</translation>
    </message>
    <message>
        <source>设备操作在3秒内未完成排空，连接保持停止中</source>
        <translation>Device operations did not drain within 3 s; the connection stays stopping</translation>
    </message>
    <message>
        <source>RTT</source>
        <translation>RTT</translation>
    </message>
    <message>
        <source>ORVANE</source>
        <translation>ORVANE</translation>
    </message>
    <message>
        <source>无</source>
        <translation>None</translation>
    </message>
    <message>
        <source>动态RTT</source>
        <translation>Dynamic RTT</translation>
    </message>
    <message>
        <source>MCU将执行复位并重新运行，是否继续?</source>
        <translation>The MCU will be reset and run again. Continue?</translation>
    </message>
    <message>
        <source>请打开连接后，再执行复位操作!</source>
        <translation>Please connect before resetting the target!</translation>
    </message>
    <message>
        <source>变量重加载</source>
        <translation>Variables reloaded</translation>
    </message>
    <message>
        <source>变量文件已更新，将重新加载变量列表</source>
        <translation>The variable file was updated; the variable list will be reloaded</translation>
    </message>
    <message>
        <source>[%1]文件已改变，是否重新加载?</source>
        <translation>[%1] has changed. Reload it?</translation>
    </message>
    <message>
        <source>设备操作未完成排空，暂不重新加载变量文件</source>
        <translation>Device operations have not drained; the variable file is not reloaded for now</translation>
    </message>
    <message>
        <source>命令执行失败，请先启动连接</source>
        <translation>The command failed: please connect first</translation>
    </message>
    <message>
        <source>&lt;变量不存在&gt;</source>
        <translation>&lt;no such variable&gt;</translation>
    </message>
    <message>
        <source>&lt;直接读取失败&gt;</source>
        <translation>&lt;direct read failed&gt;</translation>
    </message>
    <message>
        <source>动态RTT异常</source>
        <translation>Dynamic RTT fault</translation>
    </message>
    <message>
        <source>动态RTT通信异常告警：序号跳号丢帧累计 %1 帧，校验失败帧累计 %2 帧。</source>
        <translation>Dynamic RTT link warning: %1 frames lost to sequence gaps, %2 frames failed their check, in total.</translation>
    </message>
    <message>
        <source> 请检查链路稳定性或降低采样率。</source>
        <translation> Please check the link or lower the sample rate.</translation>
    </message>
    <message>
        <source>读值超时</source>
        <translation>Read timed out</translation>
    </message>
    <message>
        <source>JLink读操作超时无响应，已自动关闭连接。
请确认JLink及目标板工作状态是否正常。</source>
        <translation>A JLink read did not answer in time; the connection was closed.
Please check the JLink and the target board.</translation>
    </message>
    <message>
        <source>读值错误</source>
        <translation>Read error</translation>
    </message>
    <message>
        <source>因连续读值失败，主动关闭连接。
请确认JLink及目标板工作状态是否正常。</source>
        <translation>Reads failed repeatedly; the connection was closed.
Please check the JLink and the target board.</translation>
    </message>
    <message>
        <source>新建工程</source>
        <translation>New project</translation>
    </message>
    <message>
        <source>%1 · 已连接设备</source>
        <translation>%1 · connected device</translation>
    </message>
    <message>
        <source>工程与设备</source>
        <translation>Project and device</translation>
    </message>
    <message>
        <source>工程</source>
        <translation>Project</translation>
    </message>
    <message>
        <source>已连接设备</source>
        <translation>Connected device</translation>
    </message>
    <message>
        <source>无活动工程或设备</source>
        <translation>No active project or device</translation>
    </message>
    <message>
        <source>导航窗口</source>
        <translation>Navigator</translation>
    </message>
    <message>
        <source>新建Trigger窗口</source>
        <translation>New trigger window</translation>
    </message>
    <message>
        <source>新建Recorder窗口</source>
        <translation>New recorder window</translation>
    </message>
    <message>
        <source>新建参数调整窗口</source>
        <translation>New parameter window</translation>
    </message>
    <message>
        <source>请输入数值窗口的名称：</source>
        <translation>Enter the name of the value window:</translation>
    </message>
    <message>
        <source>请输入曲线窗口的名称：</source>
        <translation>Enter the name of the curve window:</translation>
    </message>
    <message>
        <source>请输入Trigger窗口的名称：</source>
        <translation>Enter the name of the trigger window:</translation>
    </message>
    <message>
        <source>请输入Recorder窗口的名称：</source>
        <translation>Enter the name of the recorder window:</translation>
    </message>
    <message>
        <source>请输入参数调整窗口的名称：</source>
        <translation>Enter the name of the parameter window:</translation>
    </message>
    <message>
        <source>数值%1</source>
        <translation>Value%1</translation>
    </message>
    <message>
        <source>曲线%1</source>
        <translation>Curve%1</translation>
    </message>
    <message>
        <source>Trigger%1</source>
        <translation>Trigger%1</translation>
    </message>
    <message>
        <source>Recorder%1</source>
        <translation>Recorder%1</translation>
    </message>
    <message>
        <source>参数%1</source>
        <translation>Parameter%1</translation>
    </message>
    <message>
        <source>窗口名称已使用，请输入新的名称!</source>
        <translation>The window name is already used, please enter a new name!</translation>
    </message>
    <message>
        <source>失败</source>
        <translation>Failed</translation>
    </message>
    <message>
        <source>启动连接失败，无法执行序列化控制流程!</source>
        <translation>Could not connect; the sequence cannot run!</translation>
    </message>
    <message>
        <source>命令步骤需要RTT命令行窗口处于活动状态(所在标签页已勾选)</source>
        <translation>A command step needs the RTT command line window to be active (its tab page checked)</translation>
    </message>
    <message>
        <source>请先打开或创建配置工程!</source>
        <translation>Please open or create a project first!</translation>
    </message>
    <message>
        <source>新建配置文件</source>
        <translation>New project file</translation>
    </message>
    <message>
        <source>新建配置失败-</source>
        <translation>Could not create the project - </translation>
    </message>
    <message>
        <source>打开配置文件</source>
        <translation>Open project file</translation>
    </message>
    <message>
        <source>配置加载失败!</source>
        <translation>The project could not be loaded!</translation>
    </message>
    <message>
        <source>未命名工程</source>
        <translation>untitled project</translation>
    </message>
    <message>
        <source>配置保存失败-%1
%2

“保存”另存为其他文件，“放弃”不保存这些修改，“取消”返回。</source>
        <translation>Could not save the project - %1
%2

&quot;Save&quot; saves it as another file, &quot;Discard&quot; drops these changes, &quot;Cancel&quot; goes back.</translation>
    </message>
    <message>
        <source>工程未保存: %1</source>
        <translation>The project was not saved: %1</translation>
    </message>
    <message>
        <source>工程尚未命名</source>
        <translation>The project has no file name yet</translation>
    </message>
    <message>
        <source>工程未能保存(%1): %2; 恢复文件也未能写入: %3</source>
        <translation>The project could not be saved (%1): %2; the recovery file could not be written either: %3</translation>
    </message>
    <message>
        <source>工程未能保存(%1): %2; 已写入恢复文件: %3</source>
        <translation>The project could not be saved (%1): %2; it was written to the recovery file %3</translation>
    </message>
    <message>
        <source>; 该恢复文件超出可以打开的范围: %1</source>
        <translation>; that recovery file is beyond what the program opens: %1</translation>
    </message>
    <message>
        <source>配置加载失败: %1: %2</source>
        <translation>The project could not be loaded: %1: %2</translation>
    </message>
    <message>
        <source>上次关闭时工程未能保存，已写入恢复文件:
%1

可用“打开配置”打开后另存。</source>
        <translation>When the program last closed, the project could not be saved and was written to a recovery file:
%1

Open it with &quot;Open project&quot; and save it where you want it.</translation>
    </message>
    <message>
        <source>恢复文件: %1</source>
        <translation>Recovery file: %1</translation>
    </message>
    <message>
        <source>请至少勾选一个标签页，否则无数据刷新!</source>
        <translation>Check at least one tab page, or no data will be refreshed!</translation>
    </message>
    <message>
        <source>读取ORVANE_CB数据块失败，需要下位机支持.</source>
        <translation>Could not read the ORVANE_CB block; the firmware must support it.</translation>
    </message>
    <message>
        <source>修改缓冲配置 %1</source>
        <translation>Buffer configuration changed: %1</translation>
    </message>
    <message>
        <source>成功</source>
        <translation>Succeeded</translation>
    </message>
    <message>
        <source>工程中有 %1 处设置无效或无法识别, 已按默认值处理或原样保留, 详见运行日志</source>
        <translation>%1 settings of the project were invalid or unknown; they took their defaults or were kept as they are (see the run log)</translation>
    </message>
    <message>
        <source>曲线0</source>
        <translation>Curve0</translation>
    </message>
    <message>
        <source>数值0</source>
        <translation>Value0</translation>
    </message>
    <message>
        <source>断开连接失败</source>
        <translation>Disconnecting failed</translation>
    </message>
    <message>
        <source>关闭工程失败</source>
        <translation>Closing the project failed</translation>
    </message>
    <message>
        <source>选择配置保存的位置</source>
        <translation>Choose where to save the project</translation>
    </message>
    <message>
        <source>配置保存失败-</source>
        <translation>Saving the project failed - </translation>
    </message>
    <message>
        <source>保存成功</source>
        <translation>Saved</translation>
    </message>
    <message>
        <source>配置保存成功-</source>
        <translation>Project saved - </translation>
    </message>
    <message>
        <source>default project load path: %1, exists: %2, loaded: %3, pages: %4, checked: %5</source>
        <translation>default project load path: %1, exists: %2, loaded: %3, pages: %4, checked: %5</translation>
    </message>
    <message>
        <source>配置加载失败，是否从最近工程中删除?</source>
        <translation>The project could not be loaded. Remove it from the recent projects?</translation>
    </message>
    <message>
        <source>语言/language</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>标签页0</source>
        <translation>Tab 0</translation>
    </message>
    <message>
        <source>RTT数据只经J-Link连接传来；当前连接：%1</source>
        <translation>RTT data comes only over a J-Link connection; current connection: %1</translation>
    </message>
    <message>
        <source>未检测到下位机的RTT对象，无法识别通道数据!</source>
        <translation>No RTT control block found on the target; the channel data cannot be read!</translation>
    </message>
        <message>
            <source>MCP 服务要求的密钥未能保存到 %1 中的 [MCP] APIKEY, MCP 客户端无法取得本次运行的密钥: %2</source>
            <translation>The key the MCP service asks for could not be saved as [MCP] APIKEY in %1; MCP clients cannot get the key of this run: %2</translation>
        </message>
        <message>
            <source>设置文件未使用: %1

本次运行使用默认设置, 所做的设置不会写入该文件。</source>
            <translation>The settings file is not used: %1

This run goes on with the defaults; settings made now are not written to that file.</translation>
        </message>
        <message>
            <source>程序正在退出, 工程未加载</source>
            <translation>The program is ending; the project was not loaded</translation>
        </message>
        <message>
            <source>程序正在退出, 工程只加载了一部分, 不会保存</source>
            <translation>The program is ending; only part of the project was loaded, and it will not be saved</translation>
        </message>
        <message>
            <source>%1: 工程超出可以打开的范围, 未写入: %2</source>
            <translation>%1: the project is beyond what can be opened again; not written: %2</translation>
        </message>
    <message>
        <source>条件的比较值不是数值: %1</source>
        <translation>The condition's value is not a number: %1</translation>
    </message>
    <message>
        <source>写入成功: %1 = %2</source>
        <translation>Written: %1 = %2</translation>
    </message>
    <message>
        <source>本安装没有附带使用说明（%1）。</source>
        <translation>This installation has no manual (%1).</translation>
    </message>
    <message>
        <source>没有程序能打开使用说明 %1。</source>
        <translation>No program can open the manual %1.</translation>
    </message>
    <message>
        <source>链路连接成功，自动识别下位机调试库.</source>
        <translation>Link open; detecting the debug library on the target.</translation>
    </message>
    <message>
        <source>MCU已复位并重新运行</source>
        <translation>The MCU was reset and runs again</translation>
    </message>
    <message>
        <source>MCU复位失败</source>
        <translation>The MCU reset failed</translation>
    </message>
    <message>
        <source>MCU复位未完成: %1</source>
        <translation>The MCU reset was not completed: %1</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>微软雅黑</source>
        <translation>Microsoft YaHei</translation>
    </message>
    <message>
        <source>Loading orvane...</source>
        <translation>Loading orvane...</translation>
    </message>
    <message>
        <source>写值</source>
        <translation>Write value</translation>
    </message>
    <message>
        <source>命令</source>
        <translation>Command</translation>
    </message>
    <message>
        <source>描述</source>
        <translation>Description</translation>
    </message>
    <message>
        <source>待写变量的名称</source>
        <translation>Name of the variable to write</translation>
    </message>
    <message>
        <source>待写变量的值</source>
        <translation>Value to write</translation>
    </message>
    <message>
        <source>以RTT下行命令发送给MCU</source>
        <translation>Sent to the MCU as an RTT down-channel command</translation>
    </message>
    <message>
        <source>仅作为描述提示项，无执行内容</source>
        <translation>A description only; nothing is executed</translation>
    </message>
    <message>
        <source>不是工程文件: 根元素为 "%1", 应为 "orvane"</source>
        <translation>Not a project file: the root element is "%1", not "orvane"</translation>
    </message>
    <message>
        <source>工程文件的标签页超过 %1 个</source>
        <translation>The project file has more than %1 tab pages</translation>
    </message>
    <message>
        <source>工程文件的窗口超过 %1 个</source>
        <translation>The project file has more than %1 windows</translation>
    </message>
    <message>
        <source>工程文件的窗口 %1 "%2" 位于不存在的标签页 %3</source>
        <translation>Window %1 "%2" of the project file is on tab page %3, which cannot exist</translation>
    </message>
    <message>
        <source>工程文件的窗口 %1 "%2" 有 %3 项, 超过 %4 项</source>
        <translation>Window %1 "%2" of the project file has %3 entries, more than %4</translation>
    </message>
        <message>
            <source>工程文件有 %1 字节, 超过 %2 字节</source>
            <translation>The project file has %1 bytes, more than %2</translation>
        </message>
</context>
<context>
    <name>FrmTab</name>
    <message>
        <source>标签页%1</source>
        <translation>Tab %1</translation>
    </message>
    <message>
        <source>修改当前标签页名称</source>
        <translation>Rename current tab</translation>
    </message>
    <message>
        <source>添加标签页</source>
        <translation>Add tab</translation>
    </message>
    <message>
        <source>新增标签页</source>
        <translation>New tab</translation>
    </message>
    <message>
        <source>请输入新的标签页名称:</source>
        <translation>Enter the name of the new tab:</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>标签页名称已使用，请输入新的名称!</source>
        <translation>The tab name is already used, please enter a new name!</translation>
    </message>
    <message>
        <source>修改标签页名称</source>
        <translation>Rename tab</translation>
    </message>
    <message>
        <source>输入新的标签页名称</source>
        <translation>Enter the new tab name</translation>
    </message>
    <message>
        <source>名称重复</source>
        <translation>Duplicate name</translation>
    </message>
    <message>
        <source>您输入的标签名称与现有名称重复，请重新输入!</source>
        <translation>The tab name you entered is already used, please enter another one!</translation>
    </message>
    <message>
        <source>需要至少保留一个标签页用于显示数据!</source>
        <translation>At least one tab must stay to show data!</translation>
    </message>
    <message>
        <source>确认</source>
        <translation>Confirm</translation>
    </message>
    <message>
        <source>确认关闭标签页[%1]?</source>
        <translation>Close tab [%1]?</translation>
    </message>
</context>
<context>
    <name>FrmNavigator</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>活动窗口列表</source>
        <translation>Active windows</translation>
    </message>
    <message>
        <source>基础窗口</source>
        <translation>Basic windows</translation>
    </message>
    <message>
        <source>数值窗口</source>
        <translation>Value windows</translation>
    </message>
    <message>
        <source>曲线窗口</source>
        <translation>Curve windows</translation>
    </message>
    <message>
        <source>Trigger窗口</source>
        <translation>Trigger windows</translation>
    </message>
    <message>
        <source>Recorder窗口</source>
        <translation>Recorder windows</translation>
    </message>
    <message>
        <source>参数调整窗口</source>
        <translation>Parameter windows</translation>
    </message>
    <message>
        <source>修改窗口名称</source>
        <translation>Rename window</translation>
    </message>
    <message>
        <source>删除窗口</source>
        <translation>Delete window</translation>
    </message>
    <message>
        <source>隐藏窗口</source>
        <translation>Hide window</translation>
    </message>
    <message>
        <source>新建数值窗口</source>
        <translation>New value window</translation>
    </message>
    <message>
        <source>新建曲线窗口</source>
        <translation>New curve window</translation>
    </message>
    <message>
        <source>新建Trigger窗口</source>
        <translation>New trigger window</translation>
    </message>
    <message>
        <source>新建Recorder窗口</source>
        <translation>New recorder window</translation>
    </message>
    <message>
        <source>新建参数调整窗口</source>
        <translation>New parameter window</translation>
    </message>
    <message>
        <source>输入新的窗口名称</source>
        <translation>Enter the new window name</translation>
    </message>
    <message>
        <source>窗口名称错误</source>
        <translation>Window name error</translation>
    </message>
    <message>
        <source>您输入的窗口名称与现有名称重复，请重新输入!</source>
        <translation>The window name you entered is already used, please enter another one!</translation>
    </message>
</context>
<context>
    <name>EditConditionDlg</name>
    <message>
        <source>动作条件编辑</source>
        <translation>Edit step condition</translation>
    </message>
    <message>
        <source>动作条件</source>
        <translation>Step condition</translation>
    </message>
    <message>
        <source>选择测点</source>
        <translation>Select point</translation>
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
        <translation>Note</translation>
    </message>
    <message>
        <source>请输入条件判断值，或清空判断对象.</source>
        <translation>Enter the value to compare with, or clear the variable.</translation>
    </message>
    <message>
        <source>条件判断值须为十进制数值: %1</source>
        <translation>The condition's value must be a decimal number: %1</translation>
    </message>
</context>
<context>
    <name>EditActionDlg</name>
    <message>
        <source>动作类型&amp;动作对象编辑</source>
        <translation>Edit action type &amp; object</translation>
    </message>
    <message>
        <source>动作类型</source>
        <translation>Action type</translation>
    </message>
    <message>
        <source>动作对象</source>
        <translation>Action object</translation>
    </message>
    <message>
        <source>选择测点</source>
        <translation>Select point</translation>
    </message>
    <message>
        <source>命令内容</source>
        <translation>Command</translation>
    </message>
    <message>
        <source>描述内容</source>
        <translation>Description</translation>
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
<context>
    <name>AppsetDlg</name>
    <message>
        <source>基本参数设置</source>
        <translation>Basic settings</translation>
    </message>
    <message>
        <source>界面设置</source>
        <translation>Interface</translation>
    </message>
    <message>
        <source>字体</source>
        <translation>Font</translation>
    </message>
    <message>
        <source>选择字体</source>
        <translation>Choose font</translation>
    </message>
    <message>
        <source>主题色</source>
        <translation>Theme colour</translation>
    </message>
    <message>
        <source>选择主题色</source>
        <translation>Choose theme colour</translation>
    </message>
    <message>
        <source>功能设置</source>
        <translation>Functions</translation>
    </message>
    <message>
        <source>范围5~50ms，周期太大易导致RTT缓冲区溢出丢数据</source>
        <translation>5 to 50 ms; a longer period may overflow the RTT buffer and lose data</translation>
    </message>
    <message>
        <source>是</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>否</source>
        <translation>No</translation>
    </message>
    <message>
        <source>默认采样周期(ms)</source>
        <translation>Default sampling period (ms)</translation>
    </message>
    <message>
        <source>界面刷新周期(ms)</source>
        <translation>UI refresh period (ms)</translation>
    </message>
    <message>
        <source>RTT拉取周期(ms)</source>
        <translation>RTT pull period (ms)</translation>
    </message>
    <message>
        <source>缓存曲线测点数量(万)</source>
        <translation>Buffered curve points (x10,000)</translation>
    </message>
    <message>
        <source>模型变化时自动更新</source>
        <translation>Reload when the model file changes</translation>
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
        <translation>Note</translation>
    </message>
    <message>
        <source>请输入大于0的默认采样周期</source>
        <translation>Enter a default sampling period greater than 0</translation>
    </message>
    <message>
        <source>默认采样周期必须是%1到%2之间的整数(ms)</source>
        <translation>The default sampling period must be a whole number from %1 to %2 (ms)</translation>
    </message>
    <message>
        <source>请输入大于10的刷新周期</source>
        <translation>Enter a refresh period greater than 10</translation>
    </message>
    <message>
        <source>界面刷新周期必须是%1到%2之间的整数(ms)</source>
        <translation>The UI refresh period must be a whole number from %1 to %2 (ms)</translation>
    </message>
    <message>
        <source>请输入大于1的缓冲数量</source>
        <translation>Enter a buffer count greater than 1</translation>
    </message>
</context>
<context>
    <name>MySelfUpdate</name>
    <message>
        <source>在线更新</source>
        <translation>Online update</translation>
    </message>
    <message>
        <source>发现新版本 %1，请前往官网下载页面下载更新。</source>
        <translation>A new version %1 is available. Please download it from the download page.</translation>
    </message>
    <message>
        <source>当前已使用最新版本：%1</source>
        <translation>You are using the newest version: %1</translation>
    </message>
    <message>
        <source>无法检查更新：%1</source>
        <translation>The check for updates could not be made: %1</translation>
    </message>
    <message>
        <source>没有设置更新地址，无法检查更新。在设置文件 %1 的 [UPDATE] 节以 URL 写入发布清单的 http 或 https 地址后即可检查。</source>
        <translation>No update address is set, so there is nothing to check. Put the http or https address of the release manifest as URL in the [UPDATE] section of the settings file %1 to check for updates.</translation>
    </message>
</context>
<context>
    <name>CProjectParser</name>
    <message>
        <source>工程文件的读取被中止</source>
        <translation>Reading the project file was stopped</translation>
    </message>
    <message>
        <source>窗口 %1 "%2"</source>
        <translation>window %1 "%2"</translation>
    </message>
    <message>
        <source>窗口 %1</source>
        <translation>window %1</translation>
    </message>
    <message>
        <source>工程文件第 %1 行: %2 的属性 %3 超过 %4 字节</source>
        <translation>Project file line %1: attribute %3 of %2 is longer than %4 bytes</translation>
    </message>
    <message>
        <source>工程文件第 %1 行的一个元素或文本超过 %2 字节</source>
        <translation>Project file line %1: an element or text is longer than %2 bytes</translation>
    </message>
    <message>
        <source>工程文件第 %1 行: %2 中的一个元素或文本超过 %3 字节</source>
        <translation>Project file line %1: an element or text in %2 is longer than %3 bytes</translation>
    </message>
    <message>
        <source>工程文件的文字超过 %1 个字符, line=%2</source>
        <translation>The project file holds more than %1 characters of text, line=%2</translation>
    </message>
    <message>
        <source>工程文件的元素超过 %1 个, line=%2</source>
        <translation>The project file has more than %1 elements, line=%2</translation>
    </message>
    <message>
        <source>工程文件嵌套超过 %1 层, line=%2</source>
        <translation>The project file is nested deeper than %1 levels, line=%2</translation>
    </message>
    <message>
        <source>工程文件的属性超过 %1 个, line=%2</source>
        <translation>The project file has more than %1 attributes, line=%2</translation>
    </message>
    <message>
        <source>工程文件第 %1 行: %2 的属性 %3 有 %4 个字符, 超过 %5 个</source>
        <translation>Project file line %1: attribute %3 of %2 has %4 characters, more than %5</translation>
    </message>
    <message>
        <source>打开工程文件失败, err=%1 line=%2 column=%3</source>
        <translation>Could not open the project file, err=%1 line=%2 column=%3</translation>
    </message>
    <message>
        <source>工程文件没有根元素</source>
        <translation>The project file has no root element</translation>
    </message>
</context>
<context>
    <name>VarHandle</name>
    <message>
        <source>变量不存在: %1</source>
        <translation>No such variable: %1</translation>
    </message>
    <message>
        <source>写入目标失败: %1</source>
        <translation>Writing to the target failed: %1</translation>
    </message>
    <message>
        <source>连接尚未启动</source>
        <translation>Not connected</translation>
    </message>
</context>
<context>
    <name>CLinkAdaptor</name>
    <message>
        <source>版本号不匹配(ERR_VERSION)</source>
        <translation>version mismatch (ERR_VERSION)</translation>
    </message>
    <message>
        <source>变量数量超限(ERR_ITEM_COUNT)</source>
        <translation>too many variables (ERR_ITEM_COUNT)</translation>
    </message>
    <message>
        <source>变量字节数不合法(ERR_ITEM_SIZE)</source>
        <translation>invalid variable size (ERR_ITEM_SIZE)</translation>
    </message>
    <message>
        <source>变量地址为0(ERR_ITEM_ADDR)</source>
        <translation>variable address is 0 (ERR_ITEM_ADDR)</translation>
    </message>
    <message>
        <source>单帧payload超限(ERR_PAYLOAD_SIZE)</source>
        <translation>frame payload too large (ERR_PAYLOAD_SIZE)</translation>
    </message>
    <message>
        <source>未知错误码(%1)</source>
        <translation>unknown error code (%1)</translation>
    </message>
    <message>
        <source>动态RTT: 配置无效(item_count=%1, sampleDiv=%2, crcMode=%3)</source>
        <translation>Dynamic RTT: invalid configuration (item_count=%1, sampleDiv=%2, crcMode=%3)</translation>
    </message>
    <message>
        <source>动态RTT: 写入配置数据到0x%1, %2字节: item_count=%3, sampleDiv=%4, crcMode=%5</source>
        <translation>Dynamic RTT: configuration written to 0x%1, %2 bytes: item_count=%3, sampleDiv=%4, crcMode=%5</translation>
    </message>
    <message>
        <source>动态RTT: 写入配置数据失败</source>
        <translation>Dynamic RTT: writing the configuration failed</translation>
    </message>
    <message>
        <source>动态RTT: 写入apply_flag=1失败</source>
        <translation>Dynamic RTT: writing apply_flag=1 failed</translation>
    </message>
    <message>
        <source>动态RTT: MCU已进入RUNNING状态（等待%1次）</source>
        <translation>Dynamic RTT: the MCU is RUNNING (after %1 polls)</translation>
    </message>
    <message>
        <source>MCU进入ERROR状态，配置校验失败 — %1</source>
        <translation>The MCU went to ERROR: the configuration was refused — %1</translation>
    </message>
    <message>
        <source>动态RTT: </source>
        <translation>Dynamic RTT: </translation>
    </message>
    <message>
        <source>等待MCU进入RUNNING状态超时（%1ms）</source>
        <translation>The MCU did not reach RUNNING within %1 ms</translation>
    </message>
</context>
<context>
    <name>CFlowModel</name>
    <message>
        <source>打开文件失败: </source>
        <translation>Opening the file failed: </translation>
    </message>
    <message>
        <source>解析xml文件失败, err=%1 line=%2 column=%3</source>
        <translation>Parsing the XML file failed, err=%1 line=%2 column=%3</translation>
    </message>
    <message>
        <source>写入文件失败: </source>
        <translation>Writing the file failed: </translation>
    </message>
</context>
<context>
    <name>CSelfUpdate</name>
    <message>
        <source>发布清单过大或检查被取消</source>
        <translation>the release manifest is too large, or the check was cancelled</translation>
    </message>
    <message>
        <source>服务器 %1 拒绝连接</source>
        <translation>the server %1 refused the connection</translation>
    </message>
    <message>
        <source>服务器 %1 在回答前关闭了连接</source>
        <translation>the server %1 closed the connection before it answered</translation>
    </message>
    <message>
        <source>找不到服务器 %1</source>
        <translation>the server %1 was not found</translation>
    </message>
    <message>
        <source>服务器 %1 没有及时回答</source>
        <translation>the server %1 did not answer in time</translation>
    </message>
    <message>
        <source>与服务器 %1 无法建立安全连接</source>
        <translation>no secure connection could be made with the server %1</translation>
    </message>
    <message>
        <source>更新地址的转向过多或不安全</source>
        <translation>the update address redirects too often, or to an unsafe address</translation>
    </message>
    <message>
        <source>网络不可用</source>
        <translation>the network is not available</translation>
    </message>
    <message>
        <source>代理服务器没有转达请求</source>
        <translation>the proxy server did not pass the request on</translation>
    </message>
    <message>
        <source>服务器上没有发布清单 (HTTP %1)</source>
        <translation>the server has no release manifest there (HTTP %1)</translation>
    </message>
    <message>
        <source>服务器拒绝读取发布清单 (HTTP %1)</source>
        <translation>the server refused the release manifest (HTTP %1)</translation>
    </message>
    <message>
        <source>服务器的回答不合协议</source>
        <translation>the server's answer broke the protocol</translation>
    </message>
    <message>
        <source>服务器出错 (HTTP %1)</source>
        <translation>the server failed (HTTP %1)</translation>
    </message>
    <message>
        <source>网络错误 (代码 %1)</source>
        <translation>network error (code %1)</translation>
    </message>
    <message>
        <source>没有设置更新地址</source>
        <translation>no update address is set</translation>
    </message>
    <message>
        <source>更新地址不是 http 或 https 地址: %1</source>
        <translation>the update address is not an http or https address: %1</translation>
    </message>
    <message>
        <source>发布清单过大</source>
        <translation>the release manifest is too large</translation>
    </message>
    <message>
        <source>发布清单没有写明版本号</source>
        <translation>the release manifest names no version</translation>
    </message>
</context>
</TS>
