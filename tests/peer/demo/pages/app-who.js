// What the room handed an app's page; the password hash is never shown.
const q = new URLSearchParams(location.search);
document.getElementById('who').textContent =
  '房间 RoomId=' + (q.get('RoomId') || '') + '，用户 UserID=' + (q.get('UserID') || '') +
  '，条目 ItemId=' + (q.get('ItemId') || '');
