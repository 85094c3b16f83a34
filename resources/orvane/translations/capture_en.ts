<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>FftAnalysisDlg</name>
    <message>
        <source>FFT频谱分析</source>
        <translation>FFT spectrum analysis</translation>
    </message>
    <message>
        <source>分析参数</source>
        <translation>Analysis parameters</translation>
    </message>
    <message>
        <source>分析区间</source>
        <translation>Interval</translation>
    </message>
    <message>
        <source>全部缓存</source>
        <translation>All buffered data</translation>
    </message>
    <message>
        <source>源曲线当前视野</source>
        <translation>Source curve view</translation>
    </message>
    <message>
        <source>指定起止X</source>
        <translation>Given start and end X</translation>
    </message>
    <message>
        <source>时域图当前视野</source>
        <translation>Time plot view</translation>
    </message>
    <message>
        <source>起止X</source>
        <translation>Start/end X</translation>
    </message>
    <message>
        <source>至</source>
        <translation>to</translation>
    </message>
    <message>
        <source>FFT点数</source>
        <translation>FFT size</translation>
    </message>
    <message>
        <source>自动</source>
        <translation>Auto</translation>
    </message>
    <message>
        <source>采样率</source>
        <translation>Sample rate</translation>
    </message>
    <message>
        <source>手动</source>
        <translation>Manual</translation>
    </message>
    <message>
        <source>窗函数</source>
        <translation>Window</translation>
    </message>
    <message>
        <source>去直流</source>
        <translation>Remove DC</translation>
    </message>
    <message>
        <source>频谱dB显示</source>
        <translation>Spectrum in dB</translation>
    </message>
    <message>
        <source>频谱样式</source>
        <translation>Spectrum style</translation>
    </message>
    <message>
        <source>柱图</source>
        <translation>Bars</translation>
    </message>
    <message>
        <source>曲线</source>
        <translation>Curve</translation>
    </message>
    <message>
        <source>重新分析</source>
        <translation>Analyse again</translation>
    </message>
    <message>
        <source>时间/索引（纵轴：幅值）</source>
        <translation>Time/index (vertical: amplitude)</translation>
    </message>
    <message>
        <source>频率(Hz)（纵轴：幅值）</source>
        <translation>Frequency (Hz) (vertical: amplitude)</translation>
    </message>
    <message>
        <source>频域-%1</source>
        <translation>Spectrum-%1</translation>
    </message>
    <message>
        <source>频率(Hz)</source>
        <translation>Frequency (Hz)</translation>
    </message>
    <message>
        <source>幅值</source>
        <translation>Amplitude</translation>
    </message>
    <message>
        <source>dB</source>
        <translation>dB</translation>
    </message>
    <message>
        <source>重新分析 *</source>
        <translation>Analyse again *</translation>
    </message>
    <message>
        <source>自动估算</source>
        <translation>estimated</translation>
    </message>
    <message>
        <source>均匀</source>
        <translation>uniform</translation>
    </message>
    <message>
        <source>不均匀，仅供参考</source>
        <translation>not uniform, for reference only</translation>
    </message>
    <message>
        <source>曲线：%1
原始点数：%2，使用点数：%3，FFT点数：%4，采样率：%5 Hz(%6)，频率分辨率：%7 Hz
窗函数：%8，峰值频率：%9 Hz，峰值幅值：%10，采样间隔：%11，最大偏差：%12%</source>
        <translation>Curve: %1
Samples: %2, used: %3, FFT size: %4, sample rate: %5 Hz (%6), resolution: %7 Hz
Window: %8, peak frequency: %9 Hz, peak amplitude: %10, sample spacing: %11, largest deviation: %12%</translation>
    </message>
    <message>
        <source>按读取间隔%1</source>
        <translation>from the read interval of %1</translation>
    </message>
    <message>
        <source>按读取间隔%1，未实测</source>
        <translation>the read interval of %1, not measured</translation>
    </message>
    <message>
        <source>曲线：%1
原始点数：%2，使用点数：%3，FFT点数：%4，采样率：%5 Hz(%6)，频率分辨率：%7 Hz
窗函数：%8，峰值频率：%9 Hz，峰值幅值：%10，采样间隔：%11</source>
        <translation>Curve: %1
Samples: %2, used: %3, FFT size: %4, sample rate: %5 Hz (%6), resolution: %7 Hz
Window: %8, peak frequency: %9 Hz, peak amplitude: %10, sample spacing: %11</translation>
    </message>
    <message>
        <source>时域-%1</source>
        <translation>Time-%1</translation>
    </message>
    <message>
        <source>频率(Hz)（纵轴：幅值dB）</source>
        <translation>Frequency (Hz) (vertical: amplitude dB)</translation>
    </message>
    <message>
        <source>FFT分析至少需要8个采样点</source>
        <translation>FFT analysis needs at least 8 samples</translation>
    </message>
    <message>
        <source>源曲线当前视野不可用</source>
        <translation>The source curve view is not available</translation>
    </message>
    <message>
        <source>分析区间起止X无效</source>
        <translation>The start X of the interval must lie below its end X</translation>
    </message>
    <message>
        <source>当前分析区间内采样点不足8个</source>
        <translation>Fewer than 8 samples in the interval</translation>
    </message>
</context>
<context>
    <name>FiltersetDlg</name>
    <message>
        <source>采样过滤参数设置</source>
        <translation>Sample filter settings</translation>
    </message>
    <message>
        <source>过滤参数</source>
        <translation>Filter</translation>
    </message>
    <message>
        <source>参考对象</source>
        <translation>Reference curve</translation>
    </message>
    <message>
        <source>数据保留条件</source>
        <translation>Keep a sample when</translation>
    </message>
    <message>
        <source>参考值</source>
        <translation>Reference value</translation>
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
    <name>FrmVarPlot</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>FFT分析至少需要8个采样点</source>
        <translation>FFT analysis needs at least 8 samples</translation>
    </message>
    <message>
        <source>X轴数据不是递增序列，无法估算采样率</source>
        <translation>The X values do not increase; the sample rate cannot be estimated</translation>
    </message>
    <message>
        <source>采样率无效，无法计算频率轴</source>
        <translation>Invalid sample rate; the frequency axis cannot be computed</translation>
    </message>
    <message>
        <source>有效FFT点数不足</source>
        <translation>Too few points for the FFT</translation>
    </message>
    <message>
        <source>Y轴数据含有无效数值（NaN或无穷大）</source>
        <translation>The Y values contain invalid numbers (NaN or infinity)</translation>
    </message>
    <message>
        <source>FFT初始化失败</source>
        <translation>The FFT could not be set up</translation>
    </message>
    <message>
        <source>无窗</source>
        <translation>None</translation>
    </message>
    <message>
        <source>Hann</source>
        <translation>Hann</translation>
    </message>
    <message>
        <source>Hamming</source>
        <translation>Hamming</translation>
    </message>
    <message>
        <source>Blackman</source>
        <translation>Blackman</translation>
    </message>
    <message>
        <source>Flat Top</source>
        <translation>Flat Top</translation>
    </message>
    <message>
        <source>未知</source>
        <translation>Unknown</translation>
    </message>
</context>
<context>
    <name>ScrollsetDlg</name>
    <message>
        <source>X轴滚动触发参数设置</source>
        <translation>X scroll trigger settings</translation>
    </message>
    <message>
        <source>触发参数</source>
        <translation>Trigger</translation>
    </message>
    <message>
        <source>触发对象</source>
        <translation>Trigger curve</translation>
    </message>
    <message>
        <source>触发方式</source>
        <translation>Edge</translation>
    </message>
    <message>
        <source>触发值</source>
        <translation>Trigger value</translation>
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
        <source>上升沿</source>
        <translation>Rising</translation>
    </message>
    <message>
        <source>下降沿</source>
        <translation>Falling</translation>
    </message>
    <message>
        <source>双沿</source>
        <translation>Both</translation>
    </message>
</context>
<context>
    <name>VarPlotKit</name>
    <message>
        <source>提示</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>未找到可分析的曲线</source>
        <translation>No curve to analyse</translation>
    </message>
    <message>
        <source>曲线数据为空，无法进行FFT频谱分析</source>
        <translation>The curve holds no data; there is nothing to analyse</translation>
    </message>
    <message>
        <source>显示到子图</source>
        <translation>Show in sub-plot</translation>
    </message>
    <message>
        <source>新增子图</source>
        <translation>New sub-plot</translation>
    </message>
    <message>
        <source>子图</source>
        <translation>Sub-plot </translation>
    </message>
    <message>
        <source>修改颜色</source>
        <translation>Change colour</translation>
    </message>
    <message>
        <source>请选择颜色</source>
        <translation>Choose a colour</translation>
    </message>
    <message>
        <source>FFT频谱分析</source>
        <translation>FFT spectrum analysis</translation>
    </message>
    <message>
        <source>测距</source>
        <translation>Measure</translation>
    </message>
    <message>
        <source>隐藏曲线</source>
        <translation>Hide curve</translation>
    </message>
    <message>
        <source>显示曲线</source>
        <translation>Show curve</translation>
    </message>
    <message>
        <source>Y轴选择</source>
        <translation>Y axis</translation>
    </message>
    <message>
        <source>左Y轴</source>
        <translation>Left Y axis</translation>
    </message>
    <message>
        <source>右Y轴</source>
        <translation>Right Y axis</translation>
    </message>
    <message>
        <source>添加曲线</source>
        <translation>Add curve</translation>
    </message>
    <message>
        <source>删除曲线</source>
        <translation>Delete curve</translation>
    </message>
    <message>
        <source>曲线全览</source>
        <translation>Fit all</translation>
    </message>
    <message>
        <source>刷新</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>图形设置</source>
        <translation>Plot settings</translation>
    </message>
    <message>
        <source>X轴滚动</source>
        <translation>X scrolling</translation>
    </message>
    <message>
        <source>定时器滚动</source>
        <translation>Follow newest</translation>
    </message>
    <message>
        <source>触发式滚动</source>
        <translation>On trigger</translation>
    </message>
    <message>
        <source>不滚动</source>
        <translation>No scrolling</translation>
    </message>
    <message>
        <source>采样过滤</source>
        <translation>Sample filter</translation>
    </message>
    <message>
        <source>参考值过滤</source>
        <translation>Reference filter</translation>
    </message>
    <message>
        <source>不过滤</source>
        <translation>No filter</translation>
    </message>
    <message>
        <source>请先选择一条曲线再进行FFT频谱分析</source>
        <translation>Select one curve first, then start the FFT analysis</translation>
    </message>
    <message>
        <source>导入数据</source>
        <translation>Import data</translation>
    </message>
    <message>
        <source>导出</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>导出图形</source>
        <translation>Export picture</translation>
    </message>
    <message>
        <source>导出数据</source>
        <translation>Export data</translation>
    </message>
    <message>
        <source>删除全部曲线</source>
        <translation>Delete all curves</translation>
    </message>
    <message>
        <source>确认删除全部曲线?</source>
        <translation>Delete all curves?</translation>
    </message>
</context>
<context>
    <name>ConsoleLine</name>
    <message>
        <source>接收</source>
        <translation>Received</translation>
    </message>
    <message>
        <source>发送</source>
        <translation>Sent</translation>
    </message>
    <message>
        <source>命令</source>
        <translation>Command</translation>
    </message>
    <message>
        <source>应答</source>
        <translation>Answer</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
</context>
<context>
    <name>FrmCmd</name>
    <message>
        <source>提示</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>无法打开同步输出文件: %1</source>
        <translation>Cannot open the sync output file: %1</translation>
    </message>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>发送</source>
        <translation>Send</translation>
    </message>
    <message>
        <source>本地执行</source>
        <translation>Run locally</translation>
    </message>
    <message>
        <source>下发RTT执行</source>
        <translation>Send over RTT</translation>
    </message>
    <message>
        <source>同步输出到文件</source>
        <translation>Sync output to file</translation>
    </message>
    <message>
        <source>显示时标</source>
        <translation>Time stamps</translation>
    </message>
    <message>
        <source>中文编码</source>
        <translation>Chinese encoding</translation>
    </message>
    <message>
        <source>Enter发送命令. ↑↓历史命令</source>
        <translation>Enter sends the command. ↑↓ command history</translation>
    </message>
    <message>
        <source>本地命令: read-var &lt;名称...&gt;, read-addr &lt;地址&gt; &lt;字节数&gt;, write-var &lt;名称&gt;=&lt;值&gt;  ↑↓历史命令</source>
        <translation>Local commands: read-var &lt;names...&gt;, read-addr &lt;address&gt; &lt;bytes&gt;, write-var &lt;name&gt;=&lt;value&gt;  ↑↓ command history</translation>
    </message>
    <message>
        <source>工程设置了同步输出到文件:
%1
该文件不在工程目录下，是否开始同步输出?</source>
        <translation>The project syncs the console output to the file:
%1
The file is not in the project's folder. Start syncing to it?</translation>
    </message>
    <message>
        <source>输出到的文件</source>
        <translation>Output file</translation>
    </message>
    <message>
        <source>自动滚动</source>
        <translation>Auto scroll</translation>
    </message>
    <message>
        <source>清除</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>导出内容</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>清空输入</source>
        <translation>Clear input</translation>
    </message>
    <message>
        <source>导出文件</source>
        <translation>Export file</translation>
    </message>
    <message>
        <source>导出文件失败: %1</source>
        <translation>Export failed: %1</translation>
    </message>
    <message>
        <source>导出文件成功: </source>
        <translation>Exported: </translation>
    </message>
    <message>
        <source>错误: 空指令</source>
        <translation>Error: empty command</translation>
    </message>
    <message>
        <source>错误: 下发RTT失败，命令未送达: %1</source>
        <translation>Error: sending over RTT failed, the command did not reach the target: %1</translation>
    </message>
    <message>
        <source>命令执行失败，请先启动连接</source>
        <translation>Command failed: connect to the target first</translation>
    </message>
    <message>
        <source>命令执行失败：需要调试库为RTT或ORVANE的连接；当前连接：%1，调试库：%2</source>
        <translation>Command failed: it needs a link whose debug library is RTT or ORVANE; link: %1, debug library: %2</translation>
    </message>
</context>
<context>
    <name>LocalCommand</name>
    <message>
        <source>命令执行失败，请先启动连接</source>
        <translation>Command failed: connect to the target first</translation>
    </message>
    <message>
        <source>&lt;直接读取失败&gt;</source>
        <translation>&lt;direct read failed&gt;</translation>
    </message>
    <message>
        <source>&lt;变量不存在&gt;</source>
        <translation>&lt;no such variable&gt;</translation>
    </message>
    <message>
        <source>&lt;尚未读到值&gt;</source>
        <translation>&lt;not read yet&gt;</translation>
    </message>
    <message>
        <source>&lt;已过期 %1 ms&gt;</source>
        <translation>&lt;stale, %1 ms old&gt;</translation>
    </message>
    <message>
        <source>错误: read-addr 缺少参数，格式: read-addr &lt;地址&gt; &lt;字节数&gt;</source>
        <translation>Error: read-addr needs two arguments, format: read-addr &lt;address&gt; &lt;bytes&gt;</translation>
    </message>
    <message>
        <source>错误: 无效地址: %1</source>
        <translation>Error: invalid address: %1</translation>
    </message>
    <message>
        <source>错误: 无效字节数: %1</source>
        <translation>Error: invalid byte count: %1</translation>
    </message>
    <message>
        <source>错误: 字节数超过上限 %1: %2</source>
        <translation>Error: byte count above the limit of %1: %2</translation>
    </message>
    <message>
        <source>错误: 地址范围越过 0xFFFFFFFF: %1 + %2</source>
        <translation>Error: address range runs past 0xFFFFFFFF: %1 + %2</translation>
    </message>
    <message>
        <source>错误: 读取地址 0x%1 失败</source>
        <translation>Error: reading address 0x%1 failed</translation>
    </message>
    <message>
        <source>0x%1 [%2字节] = %3</source>
        <translation>0x%1 [%2 bytes] = %3</translation>
    </message>
    <message>
        <source>错误: write-var 缺少参数，格式: write-var &lt;name&gt;=&lt;value&gt;</source>
        <translation>Error: write-var needs an argument, format: write-var &lt;name&gt;=&lt;value&gt;</translation>
    </message>
    <message>
        <source>错误: write-var 格式错误，应为 name=value</source>
        <translation>Error: write-var format error, expected name=value</translation>
    </message>
    <message>
        <source>写入失败: %1</source>
        <translation>Write failed: %1</translation>
    </message>
    <message>
        <source>写入成功: %1 = %2</source>
        <translation>Written: %1 = %2</translation>
    </message>
    <message>
        <source>错误: 空指令</source>
        <translation>Error: empty command</translation>
    </message>
    <message>
        <source>错误: read-var 缺少变量名，格式: read-var &lt;name1&gt; [name2] ...</source>
        <translation>Error: read-var needs a variable name, format: read-var &lt;name1&gt; [name2] ...</translation>
    </message>
    <message>
        <source>错误: 未知指令: %1</source>
        <translation>Error: unknown command: %1</translation>
    </message>
</context>
<context>
    <name>SyncFileWorker</name>
    <message>
        <source>同步输出文件备份失败(%1)，继续追加写入原文件</source>
        <translation>Could not back up the sync output file (%1); appending to it</translation>
    </message>
    <message>
        <source>同步输出文件写入失败，请检查磁盘空间或文件权限</source>
        <translation>Writing the sync output file failed; check the disk space and the file's permissions</translation>
    </message>
    <message>
        <source>同步输出文件连续写入失败，已自动停止</source>
        <translation>Writing the sync output file failed repeatedly; sync stopped</translation>
    </message>
</context>
<context>
    <name>LimitState</name>
    <message>
        <source>正向越限</source>
        <translation>Rising crossing</translation>
    </message>
    <message>
        <source>反向越限</source>
        <translation>Falling crossing</translation>
    </message>
</context>
<context>
    <name>CSettingsTree</name>
    <message>
        <source>条件%1(%2)未选择触发条件</source>
        <translation>Condition %1 (%2) has no crossing kind</translation>
    </message>
    <message>
        <source>条件%1(%2)的阈值不是有效数字: %3</source>
        <translation>The threshold of condition %1 (%2) is not a number: %3</translation>
    </message>
</context>
<context>
    <name>TriggersetDlg</name>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <source>记录参数</source>
        <translation>Recording</translation>
    </message>
    <message>
        <source>记录周期(ms)</source>
        <translation>Record period (ms)</translation>
    </message>
    <message>
        <source>记录数量</source>
        <translation>Record count</translation>
    </message>
    <message>
        <source>触发条件</source>
        <translation>Trigger conditions</translation>
    </message>
    <message>
        <source>增加</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>记录数据</source>
        <translation>Recorded data</translation>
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
        <source>Trigger参数设置</source>
        <translation>Trigger settings</translation>
    </message>
    <message>
        <source>变量</source>
        <translation>Variable</translation>
    </message>
    <message>
        <source>变量地址</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>条件</source>
        <translation>Condition</translation>
    </message>
    <message>
        <source>阈值</source>
        <translation>Threshold</translation>
    </message>
    <message>
        <source>变量宽度</source>
        <translation>Width</translation>
    </message>
    <message>
        <source>曲线颜色</source>
        <translation>Curve colour</translation>
    </message>
    <message>
        <source>记录周期必须是大于0的整数(ms): %1</source>
        <translation>The record period must be a whole number of ms above 0: %1</translation>
    </message>
    <message>
        <source>记录数量必须是不小于0的整数: %1</source>
        <translation>The record count must be a whole number of 0 or more: %1</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Note</translation>
    </message>
</context>
<context>
    <name>TrigPlotKit</name>
    <message>
        <source>曲线全览</source>
        <translation>Fit all</translation>
    </message>
    <message>
        <source>刷新</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>Trigger设置</source>
        <translation>Trigger settings</translation>
    </message>
    <message>
        <source>图形设置</source>
        <translation>Plot settings</translation>
    </message>
    <message>
        <source>导出图形</source>
        <translation>Export picture</translation>
    </message>
    <message>
        <source>导出数据</source>
        <translation>Export data</translation>
    </message>
</context>
<context>
    <name>FrmTrigger</name>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>启动</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>status</source>
        <translation>status</translation>
    </message>
    <message>
        <source>空闲</source>
        <translation>Idle</translation>
    </message>
    <message>
        <source>采样记录中...%1%</source>
        <translation>Recording... %1%</translation>
    </message>
    <message>
        <source>等待触发</source>
        <translation>Waiting for the trigger</translation>
    </message>
    <message>
        <source>触发后采样</source>
        <translation>Recording after the trigger</translation>
    </message>
    <message>
        <source>等待启动</source>
        <translation>Waiting for start</translation>
    </message>
    <message>
        <source>触发条件: null</source>
        <translation>Trigger: null</translation>
    </message>
    <message>
        <source>触发条件: null </source>
        <translation>Trigger: null </translation>
    </message>
    <message>
        <source>触发条件: </source>
        <translation>Trigger: </translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>请先启动连接，再启动Trigger功能!</source>
        <translation>Connect to the target first, then start the trigger!</translation>
    </message>
    <message>
        <source>采样完成</source>
        <translation>Capture complete</translation>
    </message>
    <message>
        <source>[%1]采样完成</source>
        <translation>[%1] capture complete</translation>
    </message>
    <message>
        <source>触发点</source>
        <translation>Trigger point</translation>
    </message>
</context>
<context>
    <name>RecordersetDlg</name>
    <message>
        <source>Recorder参数设置</source>
        <translation>Recorder settings</translation>
    </message>
    <message>
        <source>记录参数</source>
        <translation>Recording</translation>
    </message>
    <message>
        <source>触发条件</source>
        <translation>Trigger condition</translation>
    </message>
    <message>
        <source>记录数据</source>
        <translation>Recorded data</translation>
    </message>
    <message>
        <source>时基</source>
        <translation>Time base</translation>
    </message>
    <message>
        <source>触发后记录数量</source>
        <translation>Samples after the trigger</translation>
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
        <source>变量</source>
        <translation>Variable</translation>
    </message>
    <message>
        <source>变量地址</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>条件</source>
        <translation>Condition</translation>
    </message>
    <message>
        <source>阈值</source>
        <translation>Threshold</translation>
    </message>
    <message>
        <source>通道号</source>
        <translation>Channel</translation>
    </message>
    <message>
        <source>缓冲区大小</source>
        <translation>Buffer size</translation>
    </message>
    <message>
        <source>缓存变量名称</source>
        <translation>Buffered variable</translation>
    </message>
    <message>
        <source>变量宽度</source>
        <translation>Width</translation>
    </message>
    <message>
        <source>触发前最大数量</source>
        <translation>Most before the trigger</translation>
    </message>
    <message>
        <source>触发后最大数量</source>
        <translation>Most after the trigger</translation>
    </message>
    <message>
        <source>曲线颜色</source>
        <translation>Curve colour</translation>
    </message>
    <message>
        <source>时基必须是不小于0的整数: %1</source>
        <translation>The time base must be a whole number of 0 or more: %1</translation>
    </message>
    <message>
        <source>触发后记录数量必须是不小于0的整数: %1</source>
        <translation>The samples after the trigger must be a whole number of 0 or more: %1</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Note</translation>
    </message>
</context>
<context>
    <name>BuffersetDlg</name>
    <message>
        <source>RTT缓存通道设置</source>
        <translation>RTT buffer channels</translation>
    </message>
    <message>
        <source>一些有用的建议：
</source>
        <translation>Some useful hints:
</translation>
    </message>
    <message>
        <source>1.[channel0]一般用于调试日志的输出，也可以缓存数据。
  [channel0]的缓存对象为空时，将作为PRINTF()输出使用。
</source>
        <translation>1. [channel0] usually carries the debug log; it can buffer data too.
  Without a buffered variable [channel0] serves as PRINTF() output.
</translation>
    </message>
    <message>
        <source>RTT缓冲通道设置</source>
        <translation>RTT buffer channels</translation>
    </message>
    <message>
        <source>数据缓存时基：</source>
        <translation>Buffering time base:</translation>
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
        <source>通道号</source>
        <translation>Channel</translation>
    </message>
    <message>
        <source>缓冲区大小</source>
        <translation>Buffer size</translation>
    </message>
    <message>
        <source>通道名称</source>
        <translation>Channel name</translation>
    </message>
    <message>
        <source>缓存变量名称</source>
        <translation>Buffered variable</translation>
    </message>
    <message>
        <source>变量地址</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>变量宽度</source>
        <translation>Width</translation>
    </message>
    <message>
        <source>最大缓存数量</source>
        <translation>Most buffered values</translation>
    </message>
</context>
<context>
    <name>RecPlotKit</name>
    <message>
        <source>曲线全览</source>
        <translation>Fit all</translation>
    </message>
    <message>
        <source>Recorder设置</source>
        <translation>Recorder settings</translation>
    </message>
    <message>
        <source>图形设置</source>
        <translation>Plot settings</translation>
    </message>
    <message>
        <source>导出图形</source>
        <translation>Export picture</translation>
    </message>
    <message>
        <source>导出数据</source>
        <translation>Export data</translation>
    </message>
</context>
<context>
    <name>FrmRecorder</name>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>启动</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>status</source>
        <translation>status</translation>
    </message>
    <message>
        <source>空闲</source>
        <translation>Idle</translation>
    </message>
    <message>
        <source>等待启动</source>
        <translation>Waiting for start</translation>
    </message>
    <message>
        <source>等待触发</source>
        <translation>Waiting for the trigger</translation>
    </message>
    <message>
        <source>拉取缓冲数据</source>
        <translation>Pulling the buffers</translation>
    </message>
    <message>
        <source>采样完成</source>
        <translation>Recording complete</translation>
    </message>
    <message>
        <source>触发条件: null</source>
        <translation>Trigger: null</translation>
    </message>
    <message>
        <source>触发条件: null  </source>
        <translation>Trigger: null  </translation>
    </message>
    <message>
        <source>触发条件: </source>
        <translation>Trigger: </translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>Recorder没有触发条件，请先在Recorder设置中设置触发条件!</source>
        <translation>The recorder has no trigger condition; set one in the recorder settings first!</translation>
    </message>
    <message>
        <source>启动Recorder %1</source>
        <translation>Recorder start %1</translation>
    </message>
    <message>
        <source>成功</source>
        <translation>succeeded</translation>
    </message>
    <message>
        <source>失败</source>
        <translation>failed</translation>
    </message>
    <message>
        <source>触发点</source>
        <translation>Trigger</translation>
    </message>
    <message>
        <source>[%1]采样完成</source>
        <translation>[%1] recording complete</translation>
    </message>
    <message>
        <source>读取Recorder数据完成，复位Recorder状态</source>
        <translation>Recorder data read; recorder state reset</translation>
    </message>
    <message>
        <source>%1收到%2数值</source>
        <translation>%1 received %2 values</translation>
    </message>
</context>
<context>
    <name>CRecorderLink</name>
    <message>
        <source>Recorder没有触发条件</source>
        <translation>The recorder has no trigger condition</translation>
    </message>
    <message>
        <source>写入Recorder控制块失败</source>
        <translation>Writing the recorder block failed</translation>
    </message>
</context>
<context>
    <name>DynRttDlg</name>
    <message>
        <source>动态RTT变量配置</source>
        <translation>Dynamic RTT variables</translation>
    </message>
    <message>
        <source>选择变量</source>
        <translation>Select variable</translation>
    </message>
    <message>
        <source>清空变量</source>
        <translation>Clear variable</translation>
    </message>
    <message>
        <source>分频系数</source>
        <translation>Sample divider</translation>
    </message>
    <message>
        <source>下位机每N次调用接口上送一帧数据，值越大上送频率越低，可有效缓解JLink带宽不足导致的卡顿和丢帧问题。</source>
        <translation>The target sends one frame every N calls of its interface; a larger value sends less often and eases stalls and lost frames when the J-Link bandwidth is short.</translation>
    </message>
    <message>
        <source>通信校验</source>
        <translation>Frame check</translation>
    </message>
    <message>
        <source>无校验</source>
        <translation>No check</translation>
    </message>
    <message>
        <source>有校验</source>
        <translation>Checked</translation>
    </message>
    <message>
        <source>无校验：节省带宽，与旧固件兼容；有校验：帧格式为帧头+序号+数据+校验和，可检测传输错误和丢帧。</source>
        <translation>No check: saves bandwidth and works with older firmware. Checked: each frame is header + sequence number + data + checksum, which detects transfer errors and lost frames.</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>添加标签页</source>
        <translation>Add page</translation>
    </message>
    <message>
        <source>变量名称</source>
        <translation>Variable name</translation>
    </message>
    <message>
        <source>地址</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>类型</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>字节数</source>
        <translation>Bytes</translation>
    </message>
    <message>
        <source>启用</source>
        <translation>Enabled</translation>
    </message>
    <message>
        <source>重命名标签页</source>
        <translation>Rename page</translation>
    </message>
    <message>
        <source>标签页名称:</source>
        <translation>Page name:</translation>
    </message>
    <message>
        <source>修改标题</source>
        <translation>Rename</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>变量无效或不是动态RTT支持的基础类型：%1</source>
        <translation>The variable is invalid or not a basic type that dynamic RTT supports: %1</translation>
    </message>
    <message>
        <source>确认</source>
        <translation>Confirm</translation>
    </message>
    <message>
        <source>动态RTT变量列表为空，是否确认清空？</source>
        <translation>The dynamic RTT variable list is empty. Clear it?</translation>
    </message>
    <message>
        <source>变量未找到或不是动态RTT支持的基础类型：%1</source>
        <translation>Variable not found or not a basic type that dynamic RTT supports: %1</translation>
    </message>
    <message>
        <source>变量 &quot;%1&quot; 的字节数为 %2，Real 类型只支持 4 或 8 字节变量。</source>
        <translation>Variable &quot;%1&quot; has %2 bytes; the Real type supports only 4- or 8-byte variables.</translation>
    </message>
    <message>
        <source>动态RTT变量总字节数(%1)超过下位机一帧最大值(%2字节)，请减少变量数量或使用更小的数据类型。</source>
        <translation>The dynamic RTT variables take %1 bytes, more than one frame of the target holds (%2 bytes). Use fewer variables or smaller data types.</translation>
    </message>
</context>
<context>
    <name>DynRttNameEditor</name>
    <message>
        <source>选择变量</source>
        <translation>Select variable</translation>
    </message>
</context>
<context>
    <name>FrmRTT</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>动态RTT</source>
        <translation>Dynamic RTT</translation>
    </message>
    <message>
        <source>刷新通道</source>
        <translation>Refresh channel</translation>
    </message>
    <message>
        <source>下位机为无校验模式，已自动切换为无校验（数据完整性校验关闭）。</source>
        <translation>The target runs without frame checks; switched to unchecked frames (integrity check off).</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>动态RTT配置已保存，启动连接后将自动下发。</source>
        <translation>Dynamic RTT configuration saved; it will be sent once connected.</translation>
    </message>
    <message>
        <source>未检测到动态RTT控制块。
配置信息已保存，下次连接成功后可重新下发。</source>
        <translation>No dynamic RTT control block found.
The configuration was saved and can be sent after the next successful connect.</translation>
    </message>
    <message>
        <source>没有可用的动态RTT变量。
配置信息已保存，请检查变量是否有效。</source>
        <translation>No usable dynamic RTT variable.
The configuration was saved; please check that the variables are valid.</translation>
    </message>
    <message>
        <source>动态RTT配置下发失败。
配置信息已保存，下次连接成功后可重新下发。</source>
        <translation>Sending the dynamic RTT configuration failed.
The configuration was saved and can be sent after the next successful connect.</translation>
    </message>
    <message>
        <source>以下变量无效或不支持，已忽略：
%1</source>
        <translation>These variables are invalid or not supported and were ignored:
%1</translation>
    </message>
    <message>
        <source>以下变量已存在，未重复添加：
%1</source>
        <translation>These variables are configured already and were not added again:
%1</translation>
    </message>
    <message>
        <source>动态RTT最多支持%1个变量，当前已有%2个，无法再添加%3个。</source>
        <translation>Dynamic RTT supports at most %1 variables; %2 are configured, so %3 more cannot be added.</translation>
    </message>
    <message>
        <source>动态RTT: 回退到静态RTT模式</source>
        <translation>Dynamic RTT: back to static RTT</translation>
    </message>
    <message>
        <source>动态RTT: 上一次配置尚未完成，忽略通道刷新</source>
        <translation>Dynamic RTT: the previous configuration is not finished; channel refresh ignored</translation>
    </message>
    <message>
        <source>动态RTT: RefreshDataSymbols入口 </source>
        <translation>Dynamic RTT: RefreshDataSymbols entered </translation>
    </message>
    <message>
        <source>动态RTT: 下位机支持动态RTT（控制块地址已定位）</source>
        <translation>Dynamic RTT: the target supports dynamic RTT (control block found)</translation>
    </message>
    <message>
        <source>动态RTT: 下位机已在运行，SyncRunningDynamicRtt入口 </source>
        <translation>Dynamic RTT: the target is streaming already, SyncRunningDynamicRtt entered </translation>
    </message>
    <message>
        <source>动态RTT: 本地配置与下位机不一致（可能指针地址未解析），将重新下发</source>
        <translation>Dynamic RTT: the local configuration differs from the target's (a pointer address not resolved?); it is sent again</translation>
    </message>
    <message>
        <source>动态RTT: 复用本地缓存配置，items=%1</source>
        <translation>Dynamic RTT: the cached local configuration is used, items=%1</translation>
    </message>
    <message>
        <source>动态RTT: %1 / %2 个变量名已通过地址反向查表解析</source>
        <translation>Dynamic RTT: %1 of %2 variable names found by their addresses</translation>
    </message>
    <message>
        <source>动态RTT: SyncRunningDynamicRtt完成 m_rttVars=%1 m_datas=%2</source>
        <translation>Dynamic RTT: SyncRunningDynamicRtt done, m_rttVars=%1 m_datas=%2</translation>
    </message>
    <message>
        <source>动态RTT: 下位机支持但未运行，项目中无保存的配置</source>
        <translation>Dynamic RTT: supported by the target but not running, and the project holds no configuration</translation>
    </message>
    <message>
        <source>动态RTT: 下位机支持但未运行，检查项目保存的配置...</source>
        <translation>Dynamic RTT: supported by the target but not running; checking the project's configuration...</translation>
    </message>
    <message>
        <source>动态RTT: 本地配置无效（%1项测点中有%2项无法解析）</source>
        <translation>Dynamic RTT: the local configuration is invalid (%2 of %1 variables cannot be resolved)</translation>
    </message>
    <message>
        <source>动态RTT: 本地配置有效，%1项测点，分频=%2</source>
        <translation>Dynamic RTT: the local configuration is valid, %1 variables, divider=%2</translation>
    </message>
    <message>
        <source>动态RTT: 下位机配置与本地完全相同，仅需触发启动</source>
        <translation>Dynamic RTT: the target holds the same configuration; only a start is needed</translation>
    </message>
    <message>
        <source>动态RTT: 触发启动失败</source>
        <translation>Dynamic RTT: starting failed</translation>
    </message>
    <message>
        <source>动态RTT: 下位机配置与本地有差异，需要完整下发</source>
        <translation>Dynamic RTT: the target's configuration differs; the whole configuration is sent</translation>
    </message>
    <message>
        <source>动态RTT: 完整下发配置失败</source>
        <translation>Dynamic RTT: sending the configuration failed</translation>
    </message>
    <message>
        <source>动态RTT: 等待MCU进入RUNNING状态失败</source>
        <translation>Dynamic RTT: the MCU did not reach RUNNING</translation>
    </message>
    <message>
        <source>动态RTT: 已自动启动成功，MCU已进入RUNNING状态，items=%1</source>
        <translation>Dynamic RTT: started; the MCU is RUNNING, items=%1</translation>
    </message>
    <message>
        <source>动态RTT: 下位机强制为无校验模式（配置crcMode=%1，实际=%2），已自动切换为无校验解析</source>
        <translation>Dynamic RTT: the target forces unchecked frames (configured crcMode=%1, actual %2); frames are now read unchecked</translation>
    </message>
    <message>
        <source>动态RTT: 上一次配置尚未完成，本次配置未下发</source>
        <translation>Dynamic RTT: the previous configuration is not finished; this one was not sent</translation>
    </message>
    <message>
        <source>动态RTT: 未连接，保存%1项配置，清理旧状态（m_dynamicRtt=%2, items=%3, m_rttVars=%4, m_datas=%5）</source>
        <translation>Dynamic RTT: not connected; %1 entries saved, old state cleared (m_dynamicRtt=%2, items=%3, m_rttVars=%4, m_datas=%5)</translation>
    </message>
    <message>
        <source>动态RTT: 等待MCU进入RUNNING状态超时，旧格式数据可能未完全清除</source>
        <translation>Dynamic RTT: the MCU did not reach RUNNING in time; data of the old layout may remain</translation>
    </message>
    <message>
        <source>动态RTT: 分频系数%1超出控制块范围，按%2下发</source>
        <translation>Dynamic RTT: divider %1 is beyond the control block's range; %2 is sent</translation>
    </message>
</context>
<context>
    <name>RTTVarView</name>
    <message>
        <source>变量描述</source>
        <translation>Description</translation>
    </message>
    <message>
        <source>当前值</source>
        <translation>Value</translation>
    </message>
    <message>
        <source>最小值</source>
        <translation>Minimum</translation>
    </message>
    <message>
        <source>最大值</source>
        <translation>Maximum</translation>
    </message>
    <message>
        <source>平均值</source>
        <translation>Average</translation>
    </message>
    <message>
        <source>量纲</source>
        <translation>Unit</translation>
    </message>
    <message>
        <source>计算公式f(x)</source>
        <translation>Formula f(x)</translation>
    </message>
    <message>
        <source>变量名称</source>
        <translation>Variable name</translation>
    </message>
    <message>
        <source>地址</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>显示方式</source>
        <translation>Display type</translation>
    </message>
    <message>
        <source>刷新速率(ms)</source>
        <translation>Refresh (ms)</translation>
    </message>
    <message>
        <source>显示记录</source>
        <translation>Show record</translation>
    </message>
    <message>
        <source>清空统计</source>
        <translation>Clear statistics</translation>
    </message>
    <message>
        <source>移除变量</source>
        <translation>Remove variable</translation>
    </message>
    <message>
        <source>移除选中的 %1 个变量</source>
        <translation>Remove the %1 selected variables</translation>
    </message>
</context>
<context>
    <name>DebugLibType</name>
    <message>
        <source>无</source>
        <translation>None</translation>
    </message>
    <message>
        <source>RTT</source>
        <translation>RTT</translation>
    </message>
    <message>
        <source>ORVANE</source>
        <translation>ORVANE</translation>
    </message>
</context>
<context>
    <name>WriteText</name>
    <message>
        <source>数值超出范围: %1 (可写 %2)</source>
        <translation>Value out of range: %1 (the variable takes %2)</translation>
    </message>
    <message>
        <source>0 或绝对值 %1 ~ %2 之间的数</source>
        <translation>0, or a number of magnitude %1 to %2</translation>
    </message>
    <message>
        <source>不支持 %1 字节宽的变量</source>
        <translation>A variable %1 bytes wide cannot be written</translation>
    </message>
    <message>
        <source>位域不在变量的 %1 字节之内</source>
        <translation>The bit field lies outside the variable's %1 bytes</translation>
    </message>
    <message>
        <source>不是有效的数值: %1</source>
        <translation>Not a number: %1</translation>
    </message>
    <message>
        <source>数组变量不能按一个值写入</source>
        <translation>An array variable cannot be written as one value</translation>
    </message>
</context>
<context>
    <name>UDPServer</name>
    <message>
        <source>绑定UDP成功,port=%1</source>
        <translation>UDP port bound, port=%1</translation>
    </message>
    <message>
        <source>监听UDP端口 %1 失败</source>
        <translation>Listening on UDP port %1 failed</translation>
    </message>
</context>
</TS>
